#pragma once
// ROM codes of 1-Wire devices: family code, 48-bit serial number (least significant
// byte first) and the 1-Wire CRC-8 of those seven bytes.
#include <cstdint>
#include <span>

#include "platform/onewire/device_model.h"

namespace platform::onewire {

// The Dallas/Maxim 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, bits fed least significant first,
// initial value 0). Over a whole ROM, CRC byte included, it is 0.
std::uint8_t Crc8(std::span<const std::uint8_t> bytes);

// A valid ROM: `family`, the low 48 bits of `serial48`, then the CRC.
Rom MakeRom(std::uint8_t family, std::uint64_t serial48);

// Bit `index` (0..63) of a ROM in the order it travels on the line: byte 0 first,
// least significant bit first.
bool RomBit(const Rom& rom, int index);
void SetRomBit(Rom& rom, int index, bool value);

}  // namespace platform::onewire
