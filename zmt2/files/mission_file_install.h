#pragma once
// Putting a mission read from a file in place of the loaded one.
#include "zmt2/files/mission_file_reader.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// Under state.Lock(), as one change: the logger type, the mission, its start stamp (also
// as the logger clock, with the day of week), the period, the sample counts, the alarm
// thresholds; the mission is marked as not running. Sets DataViewsStale. File mode is the
// caller's (it is entered before the type changes).
void InstallMissionFile(LoggerState& state, const MissionFile& file);

}  // namespace zmt2::files
