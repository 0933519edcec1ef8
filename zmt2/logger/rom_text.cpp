#include "zmt2/logger/rom_text.h"

#include <array>
#include <cstdio>

namespace zmt2 {

namespace {

std::string Hex(std::uint16_t word) {
    std::array<char, 3> text{};
    std::snprintf(text.data(), text.size(), "%02X", word & 0xFF);
    return text.data();
}

std::string RangeText(std::uint8_t chip_type) {
    switch (chip_type) {
        case 2:
            return " (0...+125°C)";
        case 3:
            return " (-40...+85°C, 0...100%)";
        default:
            return " (-40...+85°C)";
    }
}

}  // namespace

std::string RomText(const platform::onewire::RomWords& rom) {
    std::string text = Hex(rom[7]) + " " + Hex(rom[0]) + " ";
    for (std::size_t i = 6; i >= 1; --i) text += Hex(rom[i]);
    return text;
}

std::string LoggerCaption(const platform::onewire::RomWords& rom, std::uint8_t chip_type) {
    return "Термограф " + Hex(rom[3]) + Hex(rom[2]) + Hex(rom[1]) + RangeText(chip_type);
}

}  // namespace zmt2
