/*
 * Checks how ColourTemperatureCurve turns samples into coloured points. Each sample becomes a
 * point, and a step that crosses a threshold gets an extra point at the threshold, at the linearly
 * interpolated time, coloured for the side the curve is leaving. A sample lying exactly on a
 * threshold counts as outside the range. A parameterised suite walks every kind of single step
 * against 0..10. A five-sample mission then checks a whole sequence and that point times never
 * decrease.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zmt2/charts/range_colouring.h"

namespace zmt2::charts {
namespace {

constexpr RangeColour B = RangeColour::Blue;
constexpr RangeColour G = RangeColour::Green;
constexpr RangeColour R = RangeColour::Red;

// Two samples one day apart against the range 0..10; crossings interpolate in between.
struct StepCase {
    const char* name;
    float previous;
    float current;
    // Holds only the points after the first sample's own point, which the test drops.
    std::vector<CurvePoint> expected;  // the points the second sample adds
};

class CurveStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(CurveStep, AddsCrossingsAtTheThresholdsBeforeTheSample) {
    const StepCase& c = GetParam();
    // The two samples are one day apart, so a crossing's X is 100 plus the fraction of the step at
    // which the threshold is reached.
    const std::vector<DateTime> times{100.0, 101.0};
    const std::vector<float> temperatures{c.previous, c.current};
    const std::vector<CurvePoint> points = ColourTemperatureCurve(times, temperatures, 0, 10);
    ASSERT_GE(points.size(), 1u);
    // The first point is always the first sample itself, so only what the second sample adds is
    // compared.
    const std::vector<CurvePoint> added(points.begin() + 1, points.end());
    ASSERT_EQ(added.size(), c.expected.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_DOUBLE_EQ(added[i].X, c.expected[i].X) << i;
        EXPECT_DOUBLE_EQ(added[i].Y, c.expected[i].Y) << i;
        EXPECT_EQ(added[i].Colour, c.expected[i].Colour) << i;
    }
}

// Ending exactly on a threshold adds two points at the sample's time: one in the old colour and
// one in the colour of the range just reached. Leaving a threshold point adds no crossing, since
// that point is already out of range. For -10 to 30, the crossing at 0 falls at 10/40 of the step,
// 100.25, and the crossing at 10 falls at 20/40, 100.5.
INSTANTIATE_TEST_SUITE_P(
    Crossings, CurveStep,
    ::testing::Values(
        StepCase{"InsideStaysGreen", 2, 8, {{101.0, 8, G}}},
        StepCase{"InsideToAbove", 5, 15, {{100.5, 10, G}, {101.0, 15, R}}},
        StepCase{"AboveToInside", 15, 5, {{100.5, 10, R}, {101.0, 5, G}}},
        StepCase{"InsideToBelow", 5, -5, {{100.5, 0, G}, {101.0, -5, B}}},
        StepCase{"BelowToInside", -5, 5, {{100.5, 0, B}, {101.0, 5, G}}},
        StepCase{"BelowStraightToAbove", -10, 30, {{100.25, 0, B}, {100.5, 10, G}, {101.0, 30, R}}},
        StepCase{
            "AboveStraightToBelow", 30, -10, {{100.5, 10, R}, {100.75, 0, G}, {101.0, -10, B}}},
        StepCase{"OntoHighIsRed", 5, 10, {{101.0, 10, G}, {101.0, 10, R}}},
        StepCase{"OntoLowIsBlue", 5, 0, {{101.0, 0, G}, {101.0, 0, B}}},
        StepCase{"FromHighIntoRangeAddsNothing", 10, 5, {{101.0, 5, G}}},
        StepCase{"FromLowIntoRangeAddsNothing", 0, 5, {{101.0, 5, G}}},
        StepCase{"AboveStaysRed", 12, 20, {{101.0, 20, R}}},
        StepCase{"BelowStaysBlue", -1, -3, {{101.0, -3, B}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CurveColours, MissionWithExcursionsBothWays) {
    // 20, 26 (above 25), 24, 4 (below 5), 10 against 5..25, one hour apart.
    const double hour = 1.0 / 24;
    const std::vector<DateTime> times{0, hour, 2 * hour, 3 * hour, 4 * hour};
    const std::vector<float> temperatures{20, 26, 24, 4, 10};
    const std::vector<CurvePoint> points = ColourTemperatureCurve(times, temperatures, 5, 25);
    std::vector<RangeColour> colours;
    std::vector<double> levels;
    for (const CurvePoint& point : points) {
        colours.push_back(point.Colour);
        levels.push_back(point.Y);
    }
    // The four crossings add four points to the five samples, each crossing taking the colour of
    // the range being left.
    EXPECT_EQ(colours, (std::vector<RangeColour>{G, G, R, R, G, G, B, B, G}));
    EXPECT_EQ(levels, (std::vector<double>{20, 25, 26, 25, 24, 5, 4, 5, 10}));
    // 20 -> 26 reaches 25 at 5/6 of the hour; 24 -> 4 reaches 5 at 19/20 of it.
    EXPECT_NEAR(points[1].X, hour * 5 / 6, 1e-12);
    EXPECT_NEAR(points[5].X, 2 * hour + hour * 19 / 20, 1e-12);
    // Time never runs backwards.
    for (std::size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].X, points[i].X);
}

}  // namespace
}  // namespace zmt2::charts
