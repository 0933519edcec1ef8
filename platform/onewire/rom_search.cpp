/*
 * Runs the ROM search one device per call. SearchNext asks a SearchPass for the next ROM along the
 * stored path, then updates the discrepancy and last-device marks. TraceByTriplets is one such
 * pass over a TripletLine. Between calls the state lives in the caller's AdapterState buffer: the
 * ROM in bytes 0 to 7, then the discrepancy and the flag.
 */
#include "platform/onewire/rom_search.h"

#include <algorithm>
#include <optional>

#include "platform/onewire/rom_code.h"
#include "platform/onewire/rom_commands.h"

namespace platform::onewire {
namespace {

constexpr int kRomBits = 64;
// Layout of the search state at the start of the caller's buffer.
constexpr std::size_t kRomOffset = 0;
constexpr std::size_t kLastDiscrepancyOffset = 8;
constexpr std::size_t kLastDeviceOffset = 9;

}  // namespace

bool PreferredBranch(const Rom& path, int last_discrepancy, int bit) {
    // bit counts from 1 and RomBit from 0, hence bit - 1. With last_discrepancy 5, bits 1 to 4
    // follow path, bit 5 takes 1 and bits 6 on take 0.
    return bit < last_discrepancy ? RomBit(path, bit - 1) : bit == last_discrepancy;
}

std::optional<Rom> TraceByTriplets(TripletLine& line, const Rom& path, int last_discrepancy,
                                   int& last_zero) {
    if (!line.Reset()) return std::nullopt;
    line.TouchByte(kSearchRom);
    Rom found{};
    last_zero = 0;
    for (int bit = 1; bit <= kRomBits; ++bit) {
        const SearchTriplet slots = line.Triplet(PreferredBranch(path, last_discrepancy, bit));
        // Both slots read 1, so no device is left on this path.
        if (slots.id_bit && slots.complement_bit) return std::nullopt;
        // Both slots read 0 where the devices disagree; a 0 direction taken there leaves a branch
        // to revisit.
        if (!slots.id_bit && !slots.complement_bit && !slots.direction) last_zero = bit;
        SetRomBit(found, bit - 1, slots.direction);
    }
    return found;
}

SearchState LoadSearchState(const AdapterState& buffer) {
    SearchState state;
    std::copy_n(buffer.begin() + kRomOffset, state.rom.size(), state.rom.begin());
    const int last_discrepancy = buffer[kLastDiscrepancyOffset];
    const int last_device = buffer[kLastDeviceOffset];
    // A discrepancy above 64 or a flag above 1 leaves the defaults, which restarts the search.
    if (last_discrepancy <= kRomBits && last_device <= 1) {
        state.last_discrepancy = last_discrepancy;
        state.last_device = last_device == 1;
    }
    return state;
}

void StoreSearchState(const SearchState& state, AdapterState& buffer) {
    std::copy(state.rom.begin(), state.rom.end(), buffer.begin() + kRomOffset);
    buffer[kLastDiscrepancyOffset] = static_cast<std::uint8_t>(state.last_discrepancy);
    buffer[kLastDeviceOffset] = state.last_device ? 1 : 0;
}

bool SearchNext(const SearchPass& pass, SearchState& state) {
    int last_zero = 0;
    const std::optional<Rom> found =
        state.last_device ? std::nullopt : pass(state.rom, state.last_discrepancy, last_zero);
    if (!found || Crc8(*found) != 0) {
        state.last_discrepancy = 0;
        state.last_device = false;
        return false;
    }
    state.rom = *found;
    state.last_discrepancy = last_zero;
    // When no 0 branch was taken in this pass, none is left, so this device ends it.
    state.last_device = last_zero == 0;
    return true;
}

void ExchangeRom(AdapterState& buffer, RomWords& rom) {
    SearchState search = LoadSearchState(buffer);
    if (rom[0] == 0) {
        for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = search.rom[i];
        return;
    }
    // Setting a ROM clears the discrepancy and the last-device mark, so the next search starts
    // from the beginning.
    search = SearchState{};
    for (std::size_t i = 0; i < rom.size(); ++i) {
        search.rom[i] = static_cast<std::uint8_t>(rom[i] & 0xFF);
    }
    StoreSearchState(search, buffer);
}

}  // namespace platform::onewire
