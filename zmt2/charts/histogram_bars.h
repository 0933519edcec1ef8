#pragma once
// The 64 bars of the histogram window, one per 2 °C class of the mission's histogram,
// labelled as the main window's histogram grid labels its rows and coloured by where the
// class's upper bound lies against the alarm range.
#include <array>
#include <string>

#include "zmt2/charts/chart_mission.h"
#include "zmt2/charts/range_colouring.h"

namespace zmt2::charts {

struct HistogramBar {
    std::string Label;  // "-40...-38,1"
    int Count = 0;
    RangeColour Colour = RangeColour::Green;
};

std::array<HistogramBar, kHistogramClasses> HistogramBars(const ChartMission& mission);

// The count axis: from 0 to `Maximum` in whole steps of 1, 2 or 5 times a power of ten,
// at most ten of them, with room for the largest count.
struct CountAxis {
    int Maximum = 1;
    int Step = 1;
    bool operator==(const CountAxis&) const = default;
};
CountAxis CountAxisFor(int largest_count);

}  // namespace zmt2::charts
