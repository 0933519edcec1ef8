#pragma once
// The ROM-level commands of the 1-Wire line: the first byte after a reset, answered by
// every device, before any device's own function commands.
#include <cstdint>

namespace platform::onewire {

constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSkipRom = 0xCC;
// Skip ROM and Match ROM that take the devices supporting overdrive over to it: the
// command goes at standard speed, everything after it (the ROM of a Match) at overdrive.
// Devices without overdrive do not know them and wait for the next reset.
constexpr std::uint8_t kOverdriveSkipRom = 0x3C;
constexpr std::uint8_t kOverdriveMatchRom = 0x69;

}  // namespace platform::onewire
