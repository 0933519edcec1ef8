#pragma once
// How a logger's ROM is named: its text form, which tells loggers apart, and the main
// window caption of an identified logger.
#include <cstdint>
#include <string>

#include "platform/onewire/adapter_library.h"
#include "zmt2/logger/chip_profiles.h"

namespace zmt2 {

// CRC, family, then the serial number most significant byte first, in upper-case
// hexadecimal: "5A 41 00000012AB34".
std::string RomText(const platform::onewire::RomWords& rom);
// "Термограф 12AB34 (-40...+85°C)": the low three serial bytes and the kind's measuring
// range.
std::string LoggerCaption(const platform::onewire::RomWords& rom, ChipKind kind);

}  // namespace zmt2
