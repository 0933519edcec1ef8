#pragma once
// The master's side of the ROM search, shared by the real adapters' backends and the
// emulated line's library. The search position lives in the caller's AdapterState
// buffer, so every caller (and every session) that hands the same buffer continues the
// same search. A pass runs over any line master that can run one (bit by bit, or with an
// adapter's own search helper).
#include <functional>
#include <optional>

#include "platform/onewire/adapter_library.h"
#include "platform/onewire/device_model.h"

namespace platform::onewire {

// One bit position of a ROM search: the master reads the bit and its complement, then
// writes the direction. The devices whose bit differs from the direction drop out.
struct SearchTriplet {
    bool id_bit = true;
    bool complement_bit = true;
    bool direction = true;
};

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

// The branch a pass takes at bit position `bit` (1..64) where the devices disagree:
// below `last_discrepancy` it follows `path`, at it the 1 branch, above it the 0 branch.
bool PreferredBranch(const Rom& path, int last_discrepancy, int bit);

// One pass of Search ROM (reset, command, 64 positions) with PreferredBranch at every
// disagreement. Answers the ROM read, with `last_zero` the last position where devices
// disagreed and the 0 branch was taken; nothing when no device answers.
using SearchPass =
    std::function<std::optional<Rom>(const Rom& path, int last_discrepancy, int& last_zero)>;

// A line master that searches one bit position at a time.
class TripletLine {
public:
    virtual ~TripletLine() = default;
    virtual bool Reset() = 0;
    virtual std::uint8_t TouchByte(std::uint8_t out) = 0;
    virtual SearchTriplet Triplet(bool preferred) = 0;
};

// A SearchPass made of triplets.
std::optional<Rom> TraceByTriplets(TripletLine& line, const Rom& path, int last_discrepancy,
                                   int& last_zero);

// Finds the device after the current one and makes it current: true. False when the pass
// is over, the line has no presence or the search found no valid ROM; the next call then
// starts a new pass.
bool SearchNext(const SearchPass& pass, SearchState& state);

// The library's ROM call on the search state in `buffer`: rom[0] == 0 reads the current
// device's ROM into `rom`, otherwise `rom` becomes the current device and the search
// starts again from the beginning.
void ExchangeRom(AdapterState& buffer, RomWords& rom);

}  // namespace platform::onewire
