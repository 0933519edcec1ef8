#pragma once
// The master's side of the ROM search over an emulated line. The search position lives
// in the caller's AdapterState buffer, so every caller (and every session) that hands the
// same buffer continues the same search.
#include "platform/onewire/adapter_library.h"
#include "platform/onewire/device_model.h"
#include "platform/onewire/emulated/emulated_line.h"

namespace platform::onewire {

struct SearchState {
    Rom rom{};  // the current device
    // Bit position (1..64) of the last branch where the search took the 0 direction;
    // 0 before the first step and after the last device.
    int last_discrepancy = 0;
    bool last_device = false;  // the current device was the last one of this pass
};

// A buffer that was never written (all zero) holds a search at its beginning; positions
// that make no sense also start the search from the beginning.
SearchState LoadSearchState(const AdapterState& buffer);
void StoreSearchState(const SearchState& state, AdapterState& buffer);

// Finds the device after the current one and makes it current: true. False when the pass
// is over, the line has no presence or the search found no valid ROM; the next call then
// starts a new pass.
bool SearchNext(EmulatedLine& line, SearchState& state);

// Whether a device with exactly this ROM is on the line: a search that follows the ROM's
// own bits reaches it.
bool RomPresent(EmulatedLine& line, const Rom& rom);

}  // namespace platform::onewire
