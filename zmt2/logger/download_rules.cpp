/*
 * Picks the samples a download shows, maps them to log pages to read, and sorts temperatures into
 * histogram classes. OrderAndCount runs first, and its SampleOrder feeds LogPages and SlotOf.
 */
#include "zmt2/logger/download_rules.h"

#include <algorithm>

#include "zmt2/logger/logger_memory.h"

namespace zmt2 {

SampleOrder OrderAndCount(std::int32_t mission_samples, bool roll_over, std::int32_t ring_slots) {
    if (roll_over && mission_samples > kMaxSamples) {
        const std::int32_t skipped = mission_samples - kMaxSamples;
        // The oldest shown sample wraps round the ring. For example, 5000 samples in a 2048-slot
        // ring skip 2952, so the first slot is 2952 % 2048 = 904.
        return {kMaxSamples, skipped % ring_slots, skipped};
    }
    return {std::clamp(mission_samples, 0, kMaxSamples), 0, 0};
}

std::vector<PageRange> LogPages(const SampleOrder& order, std::int32_t mission_samples,
                                std::int32_t log_page, std::int32_t sample_bytes,
                                std::int32_t ring_slots) {
    const std::int32_t per_page = kPageSize / sample_bytes;
    if (order.first_slot == 0 || ring_slots <= kMaxSamples) {
        // The +1 covers a partial last page, and still adds a page on an exact multiple. With 16
        // per page, 100 samples give 7 pages, capped at kMaxSamples / per_page.
        const std::int32_t needed = std::max(mission_samples, 0) / per_page + 1;
        return {{log_page, std::min(needed, kMaxSamples / per_page)}};
    }
    const std::int32_t ring_pages = ring_slots / per_page;
    const std::int32_t first = order.first_slot / per_page;
    const std::int32_t last = (order.first_slot + order.count - 1) / per_page;  // may pass the end
    if (last < ring_pages) return {{log_page + first, last - first + 1}};
    // The span runs past the ring's end and is split in two. With 256 ring pages, first 250 and
    // last 260 give {log+250, 6} and {log, 5}.
    return {{log_page + first, ring_pages - first}, {log_page, last - ring_pages + 1}};
}

void AddToHistogram(std::array<std::uint16_t, kHistogramClasses>& histogram, ChipKind kind,
                    float celsius) {
    std::size_t k = 0;
    for (int threshold = ProfileOf(kind).HistogramBase + 2;
         static_cast<float>(threshold) <= celsius; threshold += 2) {
        // The classes are counted up while celsius reaches each next edge. With base -40, -39.5 °C
        // stays in class 0 and -37 °C lands in class 1. Past the last class nothing is counted.
        if (++k >= kHistogramClasses) return;
    }
    ++histogram[k];
}

}  // namespace zmt2
