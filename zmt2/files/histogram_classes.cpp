/*
 * Builds the grid's histogram rows from the logger kind and the mission. For each class index, the
 * lower bound and label come from the kind, and the upper bound is the lower one plus
 * kHistogramClassWidth.
 */
#include "zmt2/files/histogram_classes.h"

#include "zmt2/files/mission_text_format.h"

namespace zmt2::files {

std::array<HistogramClass, kHistogramClasses> HistogramClasses(ChipKind kind,
                                                               const MissionData& mission) {
    // With no samples loaded every count is forced to 0, whatever the counters still hold.
    const bool loaded = mission.SampleCount > 0;
    std::array<HistogramClass, kHistogramClasses> classes;
    for (int k = 0; k < kHistogramClasses; ++k) {
        HistogramClass& c = classes[static_cast<std::size_t>(k)];
        c.From = HistogramClassLow(kind, k);
        c.To = c.From + kHistogramClassWidth;
        c.Label = HistogramClassLabel(kind, k);
        c.Count = loaded ? mission.Histogram[static_cast<std::size_t>(k)] : 0;
    }
    return classes;
}

}  // namespace zmt2::files
