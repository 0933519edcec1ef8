#pragma once
// The classes of a mission's temperature histogram as the data tab's grid lists them:
// 2 °C wide from the logger kind's HistogramBase, each with its label and its count. While
// no samples are loaded every count reads 0, whatever the counters hold (a family-0x21
// logger's own counters are read with its log).
#include <array>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

struct HistogramClass {
    int From = 0;       // °C, inclusive
    int To = 0;         // °C, exclusive
    std::string Label;  // "-40...-38,1"
    int Count = 0;
};

std::array<HistogramClass, kHistogramClasses> HistogramClasses(ChipKind kind,
                                                               const MissionData& mission);

}  // namespace zmt2::files
