#pragma once
// A loaded mission as download exports it, copied out of LoggerState: the samples, the
// header that the status tab (or the mission file) tells about it, the out-of-range
// events as the data tab lists them and the histogram classes of the data tab's grid.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zmt2/files/histogram_classes.h"
#include "zmt2/files/mission_snapshot.h"
#include "zmt2/logger/event_log.h"

namespace zmt2::cli {

// Where a mission came from: the logger, or a mission file with its comment lines.
struct MissionOrigin {
    std::filesystem::path File;  // empty for the logger's download
    std::string Comment1;        // UTF-8
    std::string Comment2;
};

struct ConsoleMission {
    MissionOrigin Origin;
    std::unique_ptr<files::MissionSnapshot> Snapshot;  // type, period and samples
    std::string Rom;                                   // empty for a file
    std::optional<bool> RollOver;                      // not known for a file
    int LowAlarmT = 0;                                 // °C
    int HighAlarmT = 0;
    // The low events, then the high ones; none for a mission file (which keeps no event
    // log) and for the loggers of family 0x41 (which keep none).
    std::optional<std::vector<ListedEvent>> Events;
    std::array<files::HistogramClass, kHistogramClasses> Histogram;
};

// Nothing may change the mission meanwhile: the worker waits or has ended.
ConsoleMission TakeConsoleMission(const LoggerState& state, MissionOrigin origin);

}  // namespace zmt2::cli
