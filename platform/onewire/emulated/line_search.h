#pragma once
// The ROM search run over the emulated line by its own triplets, for the emulated
// line's library.
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire {

// SearchNext (rom_search.h) with the passes run on `line`.
bool SearchNext(EmulatedLine& line, SearchState& state);

// Whether a device with exactly this ROM is on the line: a search that follows the ROM's
// own bits reaches it.
bool RomPresent(EmulatedLine& line, const Rom& rom);

}  // namespace platform::onewire
