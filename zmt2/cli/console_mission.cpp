/*
 * Copies a loaded mission out of LoggerState for export. The snapshot is taken first; the alarm
 * limits and histogram classes are then read under the state's lock. A mission read from a file
 * stops there. A logger's download also gets its ROM text and roll-over flag, and, when its
 * profile's family code is kFamily21Code, the listed events.
 */
#include "zmt2/cli/console_mission.h"

namespace zmt2::cli {

ConsoleMission TakeConsoleMission(const LoggerState& state, MissionOrigin origin) {
    ConsoleMission mission;
    mission.Snapshot = files::TakeMissionSnapshot(state);
    // An empty file path means the logger; it is tested here because origin is moved from on the
    // next line.
    const bool from_logger = origin.File.empty();
    mission.Origin = std::move(origin);
    const auto lock = state.Lock();
    const ChipKind kind = state.ChipType;
    mission.LowAlarmT = state.LowAlarmT;
    mission.HighAlarmT = state.HighAlarmT;
    mission.Histogram = files::HistogramClasses(kind, state.Mission);
    if (!from_logger) return mission;

    mission.Rom = state.CurrentRomText;
    mission.RollOver = state.RollOverEnabled();
    if (ProfileOf(kind).FamilyCode != kFamily21Code) return mission;
    // As the data tab's event memo lists them: nothing without samples.
    mission.Events.emplace();
    if (state.Mission.SampleCount > 0) mission.Events = ListedEvents(state);
    return mission;
}

}  // namespace zmt2::cli
