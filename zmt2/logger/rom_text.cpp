/*
 * Formats a logger's ROM words as upper-case hexadecimal text. Each word contributes only its low
 * byte. The caption adds the measuring range of the kind's profile.
 */
#include "zmt2/logger/rom_text.h"

#include <array>
#include <cstdio>

namespace zmt2 {

namespace {

std::string Hex(std::uint16_t word) {
    std::array<char, 3> text{};
    // The mask keeps the output at two digits, which fits the three-character buffer with its
    // terminator.
    std::snprintf(text.data(), text.size(), "%02X", word & 0xFF);
    return text.data();
}

// " (-40...+85°C)", with ", 0...100%" for a kind that measures humidity.
std::string RangeText(const ChipProfile& profile) {
    return " (" + std::to_string(profile.RangeLow) + "...+" + std::to_string(profile.RangeHigh) +
           "°C" + (profile.Humidity ? ", 0...100%" : "") + ")";
}

}  // namespace

std::string RomText(const platform::onewire::RomWords& rom) {
    std::string text = Hex(rom[7]) + " " + Hex(rom[0]) + " ";
    // Counts down from 6 to 1, so the most significant serial byte comes first. Stopping at 1
    // keeps the unsigned index from reaching 0 and wrapping.
    for (std::size_t i = 6; i >= 1; --i) text += Hex(rom[i]);
    return text;
}

std::string LoggerCaption(const platform::onewire::RomWords& rom, ChipKind kind) {
    // Serial bytes 3, 2 and 1, in that order.
    return "Термограф " + Hex(rom[3]) + Hex(rom[2]) + Hex(rom[1]) + RangeText(ProfileOf(kind));
}

}  // namespace zmt2
