#pragma once
// The commands of zmt2-cli. Each loads what it needs into LoggerState, runs a logger
// session with its goal and prints its result to `out` (text or, with --json, one JSON
// object). Failures are thrown as CliError.
#include <functional>
#include <ostream>
#include <string>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/profile/profile_file.h"
#include "zmt2/charts/chart_picture.h"
#include "zmt2/cli/cli_arguments.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

// A chart picture of the mission loaded in LoggerState, as the file format's bytes.
using ChartDrawer = std::function<std::string(const LoggerState& state,
                                              const charts::ChartPictureRequest& request)>;

struct CommandContext {
    const CliArguments& Arguments;
    LoggerState& State;  // settings loaded from ZMT2.ini
    platform::onewire::AdapterLibrary& Library;
    platform::Clock& Clock;
    const platform::profile::ProfileFile& Ini;
    std::ostream& Out;
    std::ostream& Err;
    const ChartDrawer& DrawChart;
};

// status: the status tab's values; measure: a fresh measurement.
void RunStatus(const CommandContext& context);
void RunMeasure(const CommandContext& context);
// download: the mission (from the logger or --file) as .zmt or .csv to --out, or CSV
// (JSON) to `out`; or its events or histogram as CSV.
void RunDownload(const CommandContext& context);
// plot: the graph or the histogram as a picture.
void RunPlot(const CommandContext& context);
// start, stop, set-clock.
void RunStart(const CommandContext& context);
void RunStop(const CommandContext& context);
void RunSetClock(const CommandContext& context);

}  // namespace zmt2::cli
