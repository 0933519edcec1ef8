/*
 * Builds the histogram window's 64 bars from a copied mission and picks the count axis's scale;
 * HistogramChart::Fill calls HistogramBars first and then CountAxisFor with the largest bar count.
 */
#include "zmt2/charts/histogram_bars.h"

#include <algorithm>

#include "zmt2/files/mission_text_format.h"

namespace zmt2::charts {

std::array<HistogramBar, kHistogramClasses> HistogramBars(const ChartMission& mission) {
    std::array<HistogramBar, kHistogramClasses> bars;
    for (int k = 0; k < kHistogramClasses; ++k) {
        HistogramBar& bar = bars[static_cast<std::size_t>(k)];
        bar.Label = files::HistogramClassLabel(mission.ChipType, k);
        bar.Count = mission.Histogram[static_cast<std::size_t>(k)];
        // The lower bound of class k+1 serves as class k's upper bound, and that bound is what
        // ClassColour compares with the alarm thresholds.
        bar.Colour = ClassColour(files::HistogramClassLow(mission.ChipType, k + 1),
                                 mission.LowAlarmT, mission.HighAlarmT);
    }
    return bars;
}

CountAxis CountAxisFor(int largest_count) {
    constexpr int kMaxSteps = 10;
    const int largest = std::max(largest_count, 1);
    CountAxis axis;
    // Steps are tried as 1, 2, 5, 10, 20, 50 and so on, until the rounded-up maximum needs at most
    // ten steps. For a largest count of 37: step 1 gives 37 steps and step 2 gives 19, both too
    // many; step 5 gives a maximum of 40 in 8 steps. A count of 0 is treated as 1, which gives {1,
    // 1}.
    for (int power = 1;; power *= 10) {
        for (const int factor : {1, 2, 5}) {
            axis.Step = factor * power;
            axis.Maximum = (largest + axis.Step - 1) / axis.Step * axis.Step;
            if (axis.Maximum / axis.Step <= kMaxSteps) return axis;
        }
    }
}

}  // namespace zmt2::charts
