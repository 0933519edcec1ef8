/*
 * Computes the CRC-16 bit by bit, low bit first, with 0xA001 as the reflected polynomial; passing
 * an earlier result as crc continues over further bytes.
 */
#include "platform/onewire/crc16.h"

namespace platform::onewire {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0xA001;
            byte >>= 1;
        }
    }
    return crc;
}

}  // namespace platform::onewire
