/*
 * Adapts the emulated line to the TripletLine interface so that the generic ROM-search routines
 * drive it through its own Reset, TouchByte and Triplet. Each call builds a short-lived adapter
 * that only refers to the line, and every slot runs at standard speed.
 */
#include "platform/onewire/emulated/line_search.h"

namespace platform::onewire {
namespace {

// Past the last bit position: a pass that takes the path's own bit everywhere.
constexpr int kFollowPath = 65;

class EmulatedTriplets final : public TripletLine {
public:
    explicit EmulatedTriplets(EmulatedLine& line) : line_(line) {}
    bool Reset() override { return line_.Reset(); }
    std::uint8_t TouchByte(std::uint8_t out) override { return line_.TouchByte(out); }
    // All three calls use the line's default standard speed.
    SearchTriplet Triplet(bool preferred) override { return line_.Triplet(preferred); }

private:
    EmulatedLine& line_;
};

}  // namespace

bool SearchNext(EmulatedLine& line, SearchState& state) {
    EmulatedTriplets triplets(line);
    return SearchNext(
        [&](const Rom& path, int last_discrepancy, int& last_zero) {
            return TraceByTriplets(triplets, path, last_discrepancy, last_zero);
        },
        state);
}

bool RomPresent(EmulatedLine& line, const Rom& rom) {
    EmulatedTriplets triplets(line);
    int last_zero = 0;
    // The trace follows the ROM's own bit at every branch, so it gives back this ROM only if a
    // device carries it.
    return TraceByTriplets(triplets, rom, kFollowPath, last_zero) == rom;
}

}  // namespace platform::onewire
