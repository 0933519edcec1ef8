/*
 * Pure functions that keep the statistics dialog's record range inside the samples and compute
 * over it. A sample count of 0 is treated as 1 when clamping, so the range is always at least {1,
 * 1}.
 */
#include "zmt2/charts/record_range.h"

#include <algorithm>

#include "zmt2/logger/sample_time.h"

namespace zmt2::charts {
namespace {

int ClampToSamples(int value, int sample_count) {
    // The upper bound is raised to at least 1, because std::clamp requires low <= high, and that
    // would fail when there are no samples.
    return std::clamp(value, 1, std::max(sample_count, 1));
}

bool NamesSample(int row, int sample_count) {
    return row >= 1 && row <= sample_count;
}

}  // namespace

RecordRange InitialRecordRange(int sample_count, std::optional<GridRows> selection) {
    RecordRange range{1, std::max(sample_count, 1)};
    // A one-row or reversed selection keeps all samples. Example: 100 samples with rows 5..200
    // give {5, 100}, because row 200 names no sample.
    if (selection && selection->Bottom > selection->Top) {
        if (NamesSample(selection->Top, sample_count)) range.First = selection->Top;
        if (NamesSample(selection->Bottom, sample_count)) range.Last = selection->Bottom;
    }
    return range;
}

RecordRange MoveFirstRecord(RecordRange range, int value, int sample_count) {
    range.First = ClampToSamples(value, sample_count);
    // The other end follows, so First <= Last holds after either move.
    if (range.Last < range.First) range.Last = range.First;
    return range;
}

RecordRange MoveLastRecord(RecordRange range, int value, int sample_count) {
    range.Last = ClampToSamples(value, sample_count);
    if (range.Last < range.First) range.First = range.Last;
    return range;
}

RecordTimes TimesOf(RecordRange range, DateTime first_sample_time, std::chrono::seconds period) {
    // Record numbers are 1-based, while SampleTime takes 0-based sample indexes.
    return {SampleTime(first_sample_time, period, range.First - 1),
            SampleTime(first_sample_time, period, range.Last - 1)};
}

SampleStatistics StatisticsOf(std::span<const float> temperatures, RecordRange range) {
    const int count = static_cast<int>(temperatures.size());
    if (count == 0) return {};
    // The range is clamped again against the span, and last is kept at least first, so the subspan
    // is never empty and front() is valid.
    const int first = ClampToSamples(range.First, count);
    const int last = std::max(first, ClampToSamples(range.Last, count));
    const std::span<const float> selected = temperatures.subspan(
        static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
    // Minimum and Maximum are seeded with the first selected value; Average is computed after the
    // loop.
    SampleStatistics statistics{selected.front(), 0.0f, selected.front()};
    float sum = 0.0f;
    for (const float t : selected) {
        statistics.Minimum = std::min(statistics.Minimum, t);
        statistics.Maximum = std::max(statistics.Maximum, t);
        sum += t;
    }
    // Summed in float. For example, samples 1, 2 and 3 give 6 / 3 = 2.
    statistics.Average = sum / static_cast<float>(selected.size());
    return statistics;
}

}  // namespace zmt2::charts
