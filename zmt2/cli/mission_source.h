#pragma once
// Where download and plot take the mission from: the logger, through the worker's
// download as the data tab's read button asks for it, or a mission file (--file), read
// by the program's reader and put in place as the open command puts it. Either way the
// mission is then in LoggerState, and no worker runs.
#include <optional>

#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/console_mission.h"
#include "zmt2/cli/download_record.h"

namespace zmt2::cli {

struct LoadedMission {
    MissionOrigin Origin;
    // A logger's mission as a start tells it, to be noted once it is written to a file.
    std::optional<MissionIdentity> Identity;
};

// A file that cannot be read, or that the reader refuses, is a bad argument (CliError).
LoadedMission LoadMission(const CommandContext& context);

}  // namespace zmt2::cli
