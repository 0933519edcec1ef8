/*
 * ColourTemperatureCurve walks the samples in order and emits, for each sample, a crossing point
 * for every threshold passed since the previous sample, followed by the sample itself. ClassColour
 * applies the same rule to histogram classes.
 */
#include "zmt2/charts/range_colouring.h"

#include <algorithm>

namespace zmt2::charts {

std::vector<CurvePoint> ColourTemperatureCurve(std::span<const DateTime> times,
                                               std::span<const float> temperatures, double low,
                                               double high) {
    // Samples beyond the shorter of the two spans are ignored.
    const std::size_t count = std::min(times.size(), temperatures.size());
    std::vector<CurvePoint> points;
    // Reserve room for the samples plus about one crossing for every four samples.
    points.reserve(count + count / 4);
    for (std::size_t i = 0; i < count; ++i) {
        const DateTime x = times[i];
        const double t = temperatures[i];
        const bool has_previous = i > 0;
        const double p = has_previous ? temperatures[i - 1] : t;
        const DateTime xp = has_previous ? times[i - 1] : x;
        // Only called where p and t lie on different sides of `level`, so t != p.
        const auto cross = [&](double level, RangeColour colour) {
            // Linear interpolation in time. For p = 20 at time 0 and t = 30 at time 1, level 25 is
            // crossed at time 0.5. The point gets the colour of the side the curve is leaving, so
            // the segment ending there keeps that colour.
            points.push_back({xp + (level - p) * (x - xp) / (t - p), level, colour});
        };
        // Red branch: t is at or above high. A rise from below low crosses low first and high
        // second, so the points are added in time order.
        if (t > low && t >= high) {
            if (has_previous && p < high) {
                if (p < low) cross(low, RangeColour::Blue);
                cross(high, RangeColour::Green);
            }
            points.push_back({x, t, RangeColour::Red});
        } else if (t > low) {
            if (has_previous && p > high) {
                cross(high, RangeColour::Red);
            } else if (has_previous && p < low) {
                cross(low, RangeColour::Blue);
            }
            points.push_back({x, t, RangeColour::Green});
        } else {
            // A fall from above high crosses high (the segment ending there is red) and then low
            // (green) before reaching the blue sample.
            if (has_previous && p > low) {
                if (p > high) cross(high, RangeColour::Red);
                cross(low, RangeColour::Green);
            }
            points.push_back({x, t, RangeColour::Blue});
        }
    }
    return points;
}

RangeColour ClassColour(double upper_bound, double low, double high) {
    if (upper_bound <= low) return RangeColour::Blue;
    return upper_bound <= high ? RangeColour::Green : RangeColour::Red;
}

}  // namespace zmt2::charts
