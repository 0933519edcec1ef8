#pragma once
// The 1-Wire CRC-16 as a master computes it to check what a device sent: x^16 + x^15 +
// x^2 + 1, bits fed least significant first, initial value 0. Devices send the complement
// of it, least significant byte first, so the accumulator over data and the sent CRC ends
// at kCrc16Residue. (The emulated devices compute theirs on their own, as independent
// models of the chips.)
#include <cstdint>
#include <span>

namespace platform::onewire {

constexpr std::uint16_t kCrc16Residue = 0xB001;

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

}  // namespace platform::onewire
