// The time of sample i: the first sample's time plus i whole periods, exact to the second
// for every period of the loggers over a full mission, and for periods in seconds.
#include "zmt2/logger/sample_time.h"

#include <gtest/gtest.h>

#include "zmt2/logger/text_format.h"
#include "zmt2/testing/sample_time_table.h"

namespace {

namespace table = zmt2::testing;

TEST(SampleTime, FirstSamplePlusWholePeriods) {
    const zmt2::DateTime first = table::ToDateTime(table::kFirstSample);
    int wrong = 0;
    for (int period = 1; period <= table::kLongestPeriod; ++period) {
        for (int i = 0; i < zmt2::kMaxSamples; ++i) {
            const zmt2::CalendarTime got =
                zmt2::DecodeDateTime(zmt2::SampleTime(first, std::chrono::minutes{period}, i));
            const table::ExpectedFields want = table::FieldsOf(table::ExpectedTime(period, i));
            const bool same = got.Year == want.Year && got.Month == want.Month &&
                              got.Day == want.Day && got.Hour == want.Hour &&
                              got.Minute == want.Minute && got.Second == want.Second &&
                              got.Millisecond == 0;
            if (!same && ++wrong <= 3) ADD_FAILURE() << "period " << period << ", sample " << i;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SampleTime, SecondsAndEarlierSamples) {
    const zmt2::DateTime first = zmt2::EncodeDateTime({2024, 2, 28, 23, 59, 50});
    EXPECT_EQ(zmt2::FormatDate(zmt2::SampleTime(first, std::chrono::seconds{10}, 8641)) + " " +
                  zmt2::FormatTime(zmt2::SampleTime(first, std::chrono::seconds{10}, 8641)),
              "01.03.2024 00:00:00");  // through 29 February
    EXPECT_EQ(zmt2::FormatTime(zmt2::SampleTime(first, std::chrono::minutes{15}, -4)), "22:59:50");
    EXPECT_DOUBLE_EQ(zmt2::SampleTime(first, std::chrono::minutes{0}, 100), first);
}

}  // namespace
