#pragma once
// The rules of a mission download that do not touch the logger: which samples of the
// log memory are shown and in what order, which log pages hold them, and the histogram
// classes.
#include <array>
#include <cstdint>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// The samples shown of a mission of `mission_samples` samples: `count` samples, the
// oldest at slot `first_slot` of the log ring, the others following it around the ring;
// the oldest is sample number `skipped` of the mission (0-based), so the time base moves
// forward by that many periods.
struct SampleOrder {
    std::int32_t count = 0;
    std::int32_t first_slot = 0;
    std::int32_t skipped = 0;
};

// `ring_slots` is how many samples the log memory holds before it wraps. With roll-over
// and more than kMaxSamples samples the most recent kMaxSamples are shown; otherwise the
// first ones, at most kMaxSamples.
SampleOrder OrderAndCount(std::int32_t mission_samples, bool roll_over,
                          std::int32_t ring_slots = kMaxSamples);

// Slot of the j-th sample shown.
inline std::int32_t SlotOf(const SampleOrder& order, std::int32_t j, std::int32_t ring_slots) {
    return (order.first_slot + j) % ring_slots;
}

struct PageRange {
    std::int32_t first = 0;  // page number
    std::int32_t count = 0;

    bool operator==(const PageRange&) const = default;
};

// The pages of a log that starts at page `log_page` and keeps `sample_bytes` bytes per
// sample in a ring of `ring_slots` slots, read for `order` of a mission of
// `mission_samples` samples. A ring of kMaxSamples slots, or samples that start at slot
// 0, take the pages from the log's first on: mission_samples div samples-per-page + 1 of
// them, never more than the kMaxSamples slots fill. Otherwise (a larger ring that has
// wrapped) the pages that hold the samples shown, in one range or, where they wrap round
// the end of the ring, two.
std::vector<PageRange> LogPages(const SampleOrder& order, std::int32_t mission_samples,
                                std::int32_t log_page, std::int32_t sample_bytes,
                                std::int32_t ring_slots);

// Counts one temperature into its 2 °C class: with the kind's HistogramBase b, class k
// takes b + 2k <= t < b + 2k + 2, class 0 also everything below; temperatures from the top
// of the last class (b + 128 °C) on are not counted.
void AddToHistogram(std::array<std::uint16_t, kHistogramClasses>& histogram, ChipKind kind,
                    float celsius);

}  // namespace zmt2
