/*
 * Builds and reads 1-Wire ROM codes. The CRC-8 is worked out bit by bit, MakeRom packs the family,
 * six serial bytes and that CRC, and RomBit and SetRomBit address the 64 bits in line order.
 */
#include "platform/onewire/rom_code.h"

namespace platform::onewire {

std::uint8_t Crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            // Compares the next data bit with the CRC's low bit; when they differ, the polynomial
            // is folded in after the shift.
            const bool mix = ((crc ^ byte) & 0x01) != 0;
            crc >>= 1;
            if (mix) crc ^= 0x8C;  // x^8 + x^5 + x^4 + 1, reflected
            byte >>= 1;
        }
    }
    return crc;
}

Rom MakeRom(std::uint8_t family, std::uint64_t serial48) {
    Rom rom{};
    rom[0] = family;
    for (int i = 1; i <= 6; ++i) {
        // Serial bytes go in low byte first, and any bits above 48 are dropped.
        rom[i] = static_cast<std::uint8_t>(serial48 & 0xFF);
        serial48 >>= 8;
    }
    rom[7] = Crc8(std::span(rom).first(7));
    return rom;
}

bool RomBit(const Rom& rom, int index) {
    // Bit 9, for example, is bit 1 of byte 1.
    return ((rom[index / 8] >> (index % 8)) & 1) != 0;
}

void SetRomBit(Rom& rom, int index, bool value) {
    const auto mask = static_cast<std::uint8_t>(1u << (index % 8));
    if (value) {
        rom[index / 8] |= mask;
    } else {
        rom[index / 8] &= static_cast<std::uint8_t>(~mask);
    }
}

}  // namespace platform::onewire
