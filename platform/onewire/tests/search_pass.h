#pragma once
// Test helper: one pass of the device search as the program runs it.
#include <algorithm>
#include <vector>

#include "platform/onewire/adapter_library.h"
#include "platform/onewire/device_model.h"

namespace platform::onewire::test {

// The ROM of the current device, through the library.
inline Rom CurrentRom(AdapterLibrary& library, std::int32_t session, AdapterState& state) {
    RomWords words{};
    library.RomData(session, state, words);
    Rom rom;
    std::ranges::transform(words, rom.begin(), [](auto w) { return static_cast<std::uint8_t>(w); });
    return rom;
}

// The ROMs found until the library reports no further device; a search that does not end
// stops after `limit` devices.
inline std::vector<Rom> SearchPass(AdapterLibrary& library, std::int32_t session,
                                   AdapterState& state, int limit = 200) {
    std::vector<Rom> found;
    while (limit-- > 0 && library.FindNextDevice(session, state) == 1) {
        found.push_back(CurrentRom(library, session, state));
    }
    return found;
}

}  // namespace platform::onewire::test
