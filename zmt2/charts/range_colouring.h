#pragma once
// Colouring by the alarm range: red above it, green inside it, blue below it.
//
// The temperature curve gets an extra point wherever it crosses a threshold between two
// samples, at the threshold's level and at the time where the straight line between the
// samples reaches it. A line segment takes the colour of the point it ends in, so the
// curve changes colour exactly at the threshold. A temperature equal to the high
// threshold counts as above the range, one equal to the low threshold as below it.
#include <span>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

enum class RangeColour { Blue, Green, Red };

struct CurvePoint {
    DateTime X = 0.0;
    double Y = 0.0;
    RangeColour Colour = RangeColour::Green;
    bool operator==(const CurvePoint&) const = default;
};

// `times` and `temperatures` are the samples (as many of each); `low` and `high` the
// alarm thresholds.
std::vector<CurvePoint> ColourTemperatureCurve(std::span<const DateTime> times,
                                               std::span<const float> temperatures, double low,
                                               double high);

// The colour of a histogram class by its upper bound: blue up to the low threshold,
// green up to the high threshold, red above it.
RangeColour ClassColour(double upper_bound, double low, double high);

}  // namespace zmt2::charts
