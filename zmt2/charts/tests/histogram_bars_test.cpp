/*
 * Checks HistogramBars and CountAxisFor. Bars are two-degree classes from -40, or from 0 for a
 * DS1922T, labelled with their ends and a decimal comma and counted from the mission's Histogram.
 * Each bar is coloured by where its upper end lies against the alarm limits. The count axis has a
 * whole-step maximum.
 */
#include "zmt2/charts/histogram_bars.h"

#include <gtest/gtest.h>

namespace zmt2::charts {
namespace {

using zmt2::ChipKind;

TEST(HistogramBars, ColouredByTheClassUpperBound) {
    ChartMission mission;
    mission.ChipType = ChipKind::DS1922L;
    mission.LowAlarmT = -10;
    mission.HighAlarmT = 30;
    mission.Histogram[3] = 7;
    const auto bars = HistogramBars(mission);
    EXPECT_EQ(bars[0].Label, "-40...-38,1");
    EXPECT_EQ(bars[3].Count, 7);
    EXPECT_EQ(bars[63].Label, "86...87,9");
    for (int k = 0; k < kHistogramClasses; ++k) {
        const int lower = -40 + 2 * k;
        // Against -10..30, the class -12...-10,1 ends below -10 and is blue, -10...-8,1 is green,
        // 28...29,9 is still green and 30...31,9 is red.
        const RangeColour expected = lower <= -12  ? RangeColour::Blue
                                     : lower <= 28 ? RangeColour::Green
                                                   : RangeColour::Red;
        EXPECT_EQ(bars[static_cast<std::size_t>(k)].Colour, expected) << bars[k].Label;
    }
}

TEST(HistogramBars, Ds1922tClassesStartAtZero) {
    ChartMission mission;
    mission.ChipType = ChipKind::DS1922T;
    mission.LowAlarmT = 40;
    mission.HighAlarmT = 90;
    const auto bars = HistogramBars(mission);
    EXPECT_EQ(bars.front().Label, "0...1,9");
    EXPECT_EQ(bars.back().Label, "126...127,9");
    EXPECT_EQ(bars[19].Colour, RangeColour::Blue);   // 38...39,9
    EXPECT_EQ(bars[20].Colour, RangeColour::Green);  // 40...41,9
    EXPECT_EQ(bars[45].Colour, RangeColour::Red);    // 90...91,9
}

TEST(HistogramBars, CountAxisHasRoomInWholeSteps) {
    // The maximum is a multiple of the step, at least the count and at least 1: 11 gives 12 in
    // steps of 2, and 2048 gives 2500 in steps of 500.
    EXPECT_EQ(CountAxisFor(0), (CountAxis{1, 1}));
    EXPECT_EQ(CountAxisFor(7), (CountAxis{7, 1}));
    EXPECT_EQ(CountAxisFor(11), (CountAxis{12, 2}));
    EXPECT_EQ(CountAxisFor(2048), (CountAxis{2500, 500}));
}

}  // namespace
}  // namespace zmt2::charts
