// Sample times in the chart windows: the graph's points and time axis and the statistics
// dialog's range times put sample i at the first sample's time plus i periods, for every
// period of the loggers over a full mission.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zmt2/charts/graph_data.h"
#include "zmt2/charts/record_range.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/testing/sample_time_table.h"

namespace zmt2::charts {
namespace {

namespace table = ::zmt2::testing;

// DateTime counts days, so half a second is 0.5 / 86400 of a day. It is the tolerance for every
// time compared here.
constexpr double kHalfSecond = 0.5 / 86400.0;

// All samples are 20, inside 5..25, so no crossing points are added and graph point i is sample i.
ChartMission FullMission(int period) {
    ChartMission mission;
    mission.ChipType = ChipKind::DS1922L;
    mission.LowAlarmT = 5;
    mission.HighAlarmT = 25;
    mission.Temperatures.assign(kMaxSamples, 20.0f);  // in the range: one point per sample
    mission.Humidities.assign(kMaxSamples, 0.0f);
    mission.FirstSampleTime = table::ToDateTime(table::kFirstSample);
    mission.SampleInterval = std::chrono::minutes{period};
    return mission;
}

TEST(SampleTimes, GraphAndStatisticsShowEverySampleAtItsTime) {
    int wrong = 0;
    // Counts every mismatch but reports only the first three, so a wrong period cannot flood the
    // output with one failure per sample.
    const auto failure = [&](int period, int i, const std::string& what) {
        if (++wrong <= 3) ADD_FAILURE() << "period " << period << ", sample " << i << ": " << what;
    };
    for (int period = 1; period <= table::kLongestPeriod; ++period) {
        const ChartMission mission = FullMission(period);
        const GraphData graph = ComputeGraphData(mission, {true, true, true});
        ASSERT_EQ(graph.Temperature.size(), std::size_t{kMaxSamples});
        ASSERT_TRUE(graph.TimeExtent.has_value());
        EXPECT_NEAR(graph.TimeExtent->Minimum, table::ToDateTime(table::kFirstSample), kHalfSecond);
        EXPECT_NEAR(graph.TimeExtent->Maximum,
                    table::ToDateTime(table::ExpectedTime(period, kMaxSamples - 1)), kHalfSecond);
        for (int i = 0; i < kMaxSamples; ++i) {
            const auto expected = table::ExpectedTime(period, i);
            const DateTime x = graph.Temperature[static_cast<std::size_t>(i)].X;
            if (std::abs(x - table::ToDateTime(expected)) >= kHalfSecond) {
                failure(period, i,
                        "graph point off by " +
                            std::to_string((x - table::ToDateTime(expected)) * 86400) + " s");
            }
            // Record i + 1 is sample i, so the range's last time is the one the dialog would show
            // for that sample.
            const RecordTimes times =
                TimesOf({1, i + 1}, mission.FirstSampleTime, mission.SampleInterval);
            const std::string shown =
                files::FormatDMmmYyyy(times.Last) + " " + files::FormatHMm(times.Last);
            // The dialog writes the hour without a leading zero: "09:05".substr(2) is ":05", which
            // is joined to the hour 9 to give "9:05".
            const std::string hh_mm = table::HhMm(expected);
            const std::string want = table::DayMonthYear(expected) + " " +
                                     std::to_string(table::FieldsOf(expected).Hour) +
                                     hh_mm.substr(2);
            if (shown != want) failure(period, i, "statistics show " + shown + ", not " + want);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace zmt2::charts
