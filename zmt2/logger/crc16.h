#pragma once
// The 1-Wire CRC-16 that guards the loggers' memory reads: polynomial 0x8005 with the
// bits fed least significant first (0xA001 reflected), starting from 0. A logger sends
// the complement of its CRC after the data, so the CRC over the data and those two bytes
// ends at kCrc16Residue.
// Apart from the emulated chips' own on purpose: the emulator models the chips independently.
#include <cstdint>
#include <span>

namespace zmt2 {

inline constexpr std::uint16_t kCrc16Residue = 0xB001;

std::uint16_t Crc16(std::uint16_t crc, std::uint8_t byte);
std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace zmt2
