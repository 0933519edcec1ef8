#pragma once
// A downloaded mission as the console gives it: CSV with one row per sample (time,
// temperature and, for a DS1923, humidity in the same row) or a JSON array of the same.
// Sample times are the mission's (the logger's clock, which the program sets from the
// computer's local time), written as ISO 8601 local time with the UTC offset that the
// computer's time zone has at that moment.
#include <string>

#include "zmt2/files/mission_snapshot.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

// "2026-12-16T09:05:30+03:00", to the nearest second.
std::string IsoLocalTime(DateTime local);

// "time,temperature" (",humidity" for a DS1923) and one line per sample, LF-ended;
// numbers with a decimal point and two decimals.
std::string MissionCsv(const files::MissionSnapshot& mission);
// [{"time":...,"temperature":...(,"humidity":...)},...]
std::string MissionJsonSamples(const files::MissionSnapshot& mission);

}  // namespace zmt2::cli
