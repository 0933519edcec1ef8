#pragma once
// The statistics dialog's range of records: the first and the last sample (1-based,
// inclusive) over which it computes, with 1 <= first <= last <= the sample count.
#include <chrono>
#include <optional>
#include <span>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

struct RecordRange {
    int First = 1;
    int Last = 1;
    bool operator==(const RecordRange&) const = default;
};

// The rows selected in the main window's log grid, as sample numbers (row r shows
// sample r).
struct GridRows {
    int Top = 1;
    int Bottom = 1;
};

// All samples, or the grid's selection when it spans more than one row; each end of the
// selection counts only when it names a sample.
RecordRange InitialRecordRange(int sample_count, std::optional<GridRows> selection);

// The first record set to `value` (brought into 1..sample_count); the last record follows
// when it would lie before it.
RecordRange MoveFirstRecord(RecordRange range, int value, int sample_count);
// The last record set to `value`; the first record follows when it would lie after it.
RecordRange MoveLastRecord(RecordRange range, int value, int sample_count);

// The times of the range's first and last record.
struct RecordTimes {
    DateTime First = 0.0;
    DateTime Last = 0.0;
};
RecordTimes TimesOf(RecordRange range, DateTime first_sample_time, std::chrono::seconds period);

struct SampleStatistics {
    float Minimum = 0.0f;
    float Average = 0.0f;
    float Maximum = 0.0f;
};

// Over the range's temperatures, summed in single precision; a range beyond the samples
// is cut to them, and no samples give zeros.
SampleStatistics StatisticsOf(std::span<const float> temperatures, RecordRange range);

}  // namespace zmt2::charts
