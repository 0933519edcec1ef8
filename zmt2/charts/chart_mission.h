#pragma once
// What the chart windows draw of the loaded mission, copied out of LoggerState at one
// moment. The windows run outside the worker's synchronised calls, so they take the copy
// under the state's lock and never see a mission that a download is replacing.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

struct ChartMission {
    ChipKind ChipType = ChipKind::Family21;
    int LowAlarmT = 0;  // °C
    int HighAlarmT = 0;
    std::vector<float> Temperatures;  // one per sample, oldest first
    std::vector<float> Humidities;    // as many as temperatures
    DateTime FirstSampleTime = 0.0;
    std::chrono::seconds SampleInterval{0};
    std::array<std::uint16_t, kHistogramClasses> Histogram{};
};

// Takes state.Lock(). A sample count outside 0..kMaxSamples counts as the nearest limit.
ChartMission TakeChartMission(const LoggerState& state);

}  // namespace zmt2::charts
