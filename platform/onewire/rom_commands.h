#pragma once
// The ROM-level commands of the 1-Wire line: the first byte after a reset, answered by
// every device, before any device's own function commands.
#include <cstdint>

namespace platform::onewire {

constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSkipRom = 0xCC;

}  // namespace platform::onewire
