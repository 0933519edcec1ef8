#pragma once
// A mission's samples as the console gives them: one row per sample with its time, its
// temperature and, for a DS1923, its humidity and dew point (as the graph draws it).
// Sample times are the mission's (the logger's clock, which the program sets from the
// computer's local time), written as ISO 8601 local time with the UTC offset that the
// computer's time zone has at that moment.
#include <string>

#include "zmt2/cli/export_table.h"
#include "zmt2/files/mission_snapshot.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

// "2026-12-16T09:05:30+03:00", to the nearest second.
std::string IsoLocalTime(DateTime local);

// Columns "time", "temperature" and, for a DS1923, "humidity" and "dew_point"; numbers
// with two decimals.
ExportTable SampleTable(const files::MissionSnapshot& mission);

}  // namespace zmt2::cli
