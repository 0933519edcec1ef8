/*
 * Copies the loaded mission out of LoggerState under its lock, so the chart windows draw from a
 * copy that later changes to the state can't alter.
 */
#include "zmt2/charts/chart_mission.h"

#include <algorithm>

namespace zmt2::charts {

ChartMission TakeChartMission(const LoggerState& state) {
    // The lock is held until the return, so every field comes from the same moment.
    const auto lock = state.Lock();
    const MissionData& mission = state.Mission;
    // A negative count copies nothing, and one above kMaxSamples copies kMaxSamples entries.
    const auto count = static_cast<std::size_t>(std::clamp(mission.SampleCount, 0, kMaxSamples));
    ChartMission copy;
    copy.ChipType = state.ChipType;
    copy.LowAlarmT = state.LowAlarmT;
    copy.HighAlarmT = state.HighAlarmT;
    copy.Temperatures.assign(mission.Temperatures.begin(), mission.Temperatures.begin() + count);
    copy.Humidities.assign(mission.Humidities.begin(), mission.Humidities.begin() + count);
    copy.FirstSampleTime = mission.FirstSampleTime;
    copy.SampleInterval = mission.SampleInterval;
    copy.Histogram = mission.Histogram;
    return copy;
}

}  // namespace zmt2::charts
