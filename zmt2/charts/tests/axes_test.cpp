/*
 * Tests the axis rules of the charts: LeftAxisLimits over a table of ranges, the time-label format
 * thresholds, the time-label steps and positions, and TimeAxisView's zoom, scroll, pan and undo
 * over data spanning days 1000 to 1010.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zmt2/charts/left_axis_rule.h"
#include "zmt2/charts/time_axis_labels.h"
#include "zmt2/charts/time_axis_view.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::charts {
namespace {

TEST(LeftAxis, RunsFromAMultipleOfFiveBelowToOneAbove) {
    struct Case {
        double smallest, largest;
        AxisLimits expected;
    };
    // Traced through the rule: -12.3..23.7 truncates to -12 and 23. 23 gives 20 + 5 = 25, and -12
    // gives -10 - 5 = -15. The -0.3 case truncates to 0, which lies above -0.3, so the minimum
    // becomes -5.
    const Case cases[] = {
        {-12.3, 23.7, {-15, 25}},
        {0.0, 25.0, {0, 30}},     // a multiple of 5 on top gets a whole step
                                  // of room
        {-10.0, -2.0, {-15, 0}},  // ... and so does a negative one at the bottom
        {-10.5, -5.5, {-15, -5}},
        {5.0, 10.0, {5, 15}},
        {0.0, 0.0, {0, 5}},    // nothing drawn
        {-0.3, 4.0, {-5, 5}},  // a minimum just below 0 stays on the axis
        {85.5, 125.0, {85, 130}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftAxisLimits(c.smallest, c.largest), c.expected)
            << c.smallest << " .. " << c.largest;
    }
}

TEST(TimeLabels, FormatSwitchesAtOneHourAndAtOnePointTwoDays) {
    const DateTime moment = EncodeDateTime({2017, 1, 5, 9, 5, 7, 0});
    struct Case {
        double span;
        const char* label;
    };
    // One hour, exactly 1/24 of a day, still shows seconds, and so does a zero span. Past one hour
    // the seconds are dropped; past 1.2 days a date line is added.
    const Case cases[] = {
        {1.0 / 24, "09:05:07"},        {1.0 / 24 + 1e-6, "09:05"}, {1.2, "09:05"},
        {1.2 + 1e-6, "05.янв\n09:05"}, {0.0, "09:05:07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTimeLabel(moment, ChooseTimeLabelFormat(c.span)), c.label) << c.span;
    }
}

TEST(TimeLabels, StandOnWholeStepsThatDoNotCrowd) {
    const double minute = 1.0 / 1440;
    // Four hours on room for ten labels: half-hour steps from the first whole half hour.
    const DateTime start = EncodeDateTime({2017, 1, 5, 9, 5, 0, 0});
    // From 09:05 to 13:05, the half-hour marks 09:30 to 13:00 give eight positions.
    const double step = TimeLabelStep(4.0 / 24, 10);
    EXPECT_NEAR(step, 30 * minute, 1e-12);
    const std::vector<DateTime> positions = TimeLabelPositions(start, start + 4.0 / 24, step);
    ASSERT_EQ(positions.size(), 8u);
    EXPECT_EQ(FormatTimeLabel(positions.front(), TimeLabelFormat::HoursMinutes), "09:30");
    EXPECT_EQ(FormatTimeLabel(positions.back(), TimeLabelFormat::HoursMinutes), "13:00");
    // Never finer than a minute, and long missions still fit.
    EXPECT_NEAR(TimeLabelStep(5 * minute, 50), minute, 1e-12);
    // A year with room for six labels needs steps of at least 365 / 6 days.
    EXPECT_LE(365.0 / TimeLabelStep(365.0, 6), 6.0);
}

class TimeAxisViewTest : public ::testing::Test {
protected:
    // The data covers 10 days from 1000; scroll-bar values are expected as percentages of that
    // span.
    void SetUp() override { view.SetData(TimeRange{1000.0, 1010.0}); }
    TimeAxisView view;
};

TEST_F(TimeAxisViewTest, ZoomThenScrollKeepsTheWidth) {
    // The ends are given in reverse order and come back sorted: 1002..1004 is position 20 and page
    // 20, since 2 / 10 of the span is 20%.
    view.Zoom(1004.0, 1002.0);
    EXPECT_EQ(view.Visible(), (TimeRange{1002.0, 1004.0}));
    EXPECT_EQ(view.ScrollBar(), (ScrollBarState{20, 20}));

    // Position 50 moves the minimum to 1005 and keeps the 2-day width. Panning by -1 day then
    // gives 1004, which is position 40.
    view.ScrollTo(50);
    EXPECT_NEAR(view.Visible().Minimum, 1005.0, 1e-9);
    EXPECT_NEAR(view.Visible().Span(), 2.0, 1e-9);
    EXPECT_EQ(view.ScrollBar(), (ScrollBarState{50, 20}));
    EXPECT_NEAR(view.TitleMoment(1000.0), 1005.0, 1e-9);

    view.Pan(-1.0);
    EXPECT_NEAR(view.Visible().Span(), 2.0, 1e-9);
    EXPECT_EQ(view.ScrollBar().Position, 40);

    // Undo returns to the whole data: position 0, page 100.
    view.UndoZoom();
    EXPECT_EQ(view.Visible(), (TimeRange{1000.0, 1010.0}));
    EXPECT_EQ(view.ScrollBar(), (ScrollBarState{0, 100}));
}

TEST_F(TimeAxisViewTest, WithoutSpanTheBarKeepsItsPositionAndLabelsFollowTheData) {
    EXPECT_DOUBLE_EQ(view.LabelSpan(), 10.0);
    // Data without a span leaves the scroll bar with no position and a page of 50.
    view.SetData(TimeRange{1000.0, 1000.0});
    EXPECT_EQ(view.ScrollBar(), (ScrollBarState{std::nullopt, 50}));
    // Without data the visible range is empty and TitleMoment returns its argument unchanged.
    view.SetData(std::nullopt);
    EXPECT_EQ(view.Visible(), TimeRange{});
    EXPECT_DOUBLE_EQ(view.TitleMoment(42000.5), 42000.5);
}

}  // namespace
}  // namespace zmt2::charts
