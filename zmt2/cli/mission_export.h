#pragma once
// What download exports of a mission besides its samples, as tables that are written as
// CSV or JSON alike:
//
// - the header: logger type, ROM, the mission file it came from, sample period, alarm
//   thresholds (°C, as the status tab shows them), first-sample time, sample count,
//   roll-over and the file's comment lines; what a mission file does not tell is unknown;
// - the out-of-range events of a family-0x21 logger, as the data tab lists them: kind
//   ("low" or "high"), threshold, start and stop time (the time of the event's last
//   sample), the samples it lasted and the minutes from start to stop;
// - the 64 histogram classes: from and to (°C, the upper bound not included), the range
//   label of the data tab's grid and the count.
#include <string>

#include "zmt2/cli/console_mission.h"
#include "zmt2/cli/export_table.h"

namespace zmt2::cli {

// One row.
ExportTable HeaderTable(const ConsoleMission& mission);
// Two columns, "field" and "value", one row per field of the header: the header file
// that goes beside a CSV of the samples.
std::string HeaderCsv(const ConsoleMission& mission);
// Throws CliError (BadArgument) for a mission without an event log.
ExportTable EventTable(const ConsoleMission& mission);
ExportTable HistogramTable(const ConsoleMission& mission);

// The whole mission as one JSON object: the header's fields, then "samples", "events"
// (null without an event log) and "histogram".
std::string MissionJson(const ConsoleMission& mission);

}  // namespace zmt2::cli
