#pragma once
// The temperature axis of the graph runs from a multiple of 5 below the data to a
// multiple of 5 above it. A maximum that is itself a non-negative multiple of 5 gets a
// whole step of room above it, a minimum that is a negative multiple of 5 one below it.
namespace zmt2::charts {

struct AxisLimits {
    double Minimum = 0.0;
    double Maximum = 5.0;
    bool operator==(const AxisLimits&) const = default;
};

// `smallest` and `largest`: the extreme values drawn on the axis, both 0 when nothing is
// drawn (the axis then runs from 0 to 5).
AxisLimits LeftAxisLimits(double smallest, double largest);

}  // namespace zmt2::charts
