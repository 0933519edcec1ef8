/*
 * Computes the reflected CRC-16 bit by bit, XORing 0xA001 whenever a 1 bit shifts out; the span
 * overload chains the byte one, so a running CRC carries across reads.
 */
#include "zmt2/logger/crc16.h"

namespace zmt2 {

std::uint16_t Crc16(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::uint16_t Crc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) crc = Crc16(crc, byte);
    return crc;
}

}  // namespace zmt2
