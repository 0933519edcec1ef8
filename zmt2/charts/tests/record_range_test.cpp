/*
 * Checks the record range used by the statistics dialog. Records are numbered from 1.
 * InitialRecordRange starts from the grid selection, and MoveFirstRecord and MoveLastRecord keep
 * First <= Last within 1..count. TimesOf turns record numbers into sample times, and StatisticsOf
 * gives the minimum, average and maximum over a range.
 */
#include "zmt2/charts/record_range.h"

#include <gtest/gtest.h>

#include <vector>

#include "zmt2/logger/text_format.h"

namespace zmt2::charts {
namespace {

TEST(RecordRange, StartsFromTheGridSelection) {
    EXPECT_EQ(InitialRecordRange(100, std::nullopt), (RecordRange{1, 100}));
    EXPECT_EQ(InitialRecordRange(100, GridRows{10, 20}), (RecordRange{10, 20}));
    // A selection of a single row, or no selection, falls back to all records. An end past the
    // record count is cut to it, and row 0 is raised to record 1.
    EXPECT_EQ(InitialRecordRange(100, GridRows{10, 10}), (RecordRange{1, 100}));  // one row
    EXPECT_EQ(InitialRecordRange(100, GridRows{90, 140}), (RecordRange{90, 100}));
    EXPECT_EQ(InitialRecordRange(100, GridRows{0, 20}), (RecordRange{1, 20}));
}

TEST(RecordRange, EachEndDragsTheOtherAlong) {
    const RecordRange range{10, 20};
    EXPECT_EQ(MoveFirstRecord(range, 15, 100), (RecordRange{15, 20}));
    // Moving one end past the other drags the other to the same record. Values are clamped first,
    // so 500 becomes 100 and 0 becomes 1.
    EXPECT_EQ(MoveFirstRecord(range, 25, 100), (RecordRange{25, 25}));
    EXPECT_EQ(MoveFirstRecord(range, 500, 100), (RecordRange{100, 100}));
    EXPECT_EQ(MoveLastRecord(range, 5, 100), (RecordRange{5, 5}));
    EXPECT_EQ(MoveLastRecord(range, 0, 100), (RecordRange{1, 1}));
}

TEST(RecordRange, TimesOfItsEnds) {
    const DateTime first = EncodeDateTime({2017, 1, 5, 9, 0, 0, 0});
    // Record 3 lies two periods after record 1, so 20 minutes later; record 5 lies 40 minutes
    // later.
    const RecordTimes times = TimesOf({3, 5}, first, std::chrono::minutes(10));
    EXPECT_NEAR(times.First, first + 20.0 / 1440, 1e-6);
    EXPECT_NEAR(times.Last, first + 40.0 / 1440, 1e-6);
}

TEST(SampleStatistics, OverTheSelectedRecords) {
    const std::vector<float> temperatures{5.0f, -2.5f, 7.5f, 1.0f, 100.0f};
    struct Case {
        RecordRange range;
        float minimum, average, maximum;
    };
    // Worked averages: -2.5, 7.5 and 1.0 average to 2.0; all five samples sum to 111, giving 22.2;
    // records 4..9 cover only 1.0 and 100.0, giving 50.5.
    const Case cases[] = {
        {{2, 4}, -2.5f, 2.0f, 7.5f},
        {{3, 3}, 7.5f, 7.5f, 7.5f},  // a single record
        {{1, 5}, -2.5f, 22.2f, 100.0f},
        {{4, 9}, 1.0f, 50.5f, 100.0f},  // beyond the samples: cut to them
    };
    for (const Case& c : cases) {
        const SampleStatistics s = StatisticsOf(temperatures, c.range);
        EXPECT_FLOAT_EQ(s.Minimum, c.minimum) << c.range.First << ".." << c.range.Last;
        EXPECT_FLOAT_EQ(s.Average, c.average) << c.range.First << ".." << c.range.Last;
        EXPECT_FLOAT_EQ(s.Maximum, c.maximum) << c.range.First << ".." << c.range.Last;
    }
    // A DS1922T mission entirely above 85 °C shows its true minimum.
    const std::vector<float> hot{120.5f, 99.0f, 110.0f};
    EXPECT_FLOAT_EQ(StatisticsOf(hot, {1, 3}).Minimum, 99.0f);
    // With no samples at all, the maximum reads 0.
    EXPECT_FLOAT_EQ(StatisticsOf({}, {1, 1}).Maximum, 0.0f);
}

}  // namespace
}  // namespace zmt2::charts
