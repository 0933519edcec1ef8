#pragma once
// The 1-Wire CRC-16 (x^16 + x^15 + x^2 + 1, bits fed least significant first, initial
// value 0). The loggers send the complement of it, least significant byte first, so the
// accumulator over data and the sent CRC ends at kCrc16Residue.
// Apart from ZMT2's CRC-16 on purpose: the models are an independent model of the chips.
#include <cstdint>
#include <span>

namespace platform::onewire::models {

constexpr std::uint16_t kCrc16Residue = 0xB001;

std::uint16_t Crc16(std::uint16_t crc, std::uint8_t byte);
std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes);

}  // namespace platform::onewire::models
