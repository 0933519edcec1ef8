#pragma once
// Which missions have been saved to a file by zmt2-cli, so that starting a new mission
// (which clears the logger's memory) can tell samples that were never downloaded. Kept in
// ZMT2.ini, section [Downloaded]: the key is the logger's ROM (hexadecimal, no blanks),
// the value "<samples>@<mission start stamp>" of the mission last saved; a mission that
// has recorded more samples since counts as not downloaded.
#include <ostream>
#include <string>

#include "platform/profile/profile_file.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

struct MissionIdentity {
    std::string Logger;   // ROM
    std::string Mission;  // samples and start stamp
};

// The caller holds state.Lock().
MissionIdentity IdentityOf(const LoggerState& state);

bool WasDownloaded(const platform::profile::ProfileFile& ini, const MissionIdentity& mission);
// Notes `mission` as downloaded; says so on `err` when the settings file cannot be
// written (a start will then count the samples as not downloaded).
void RecordDownload(const platform::profile::ProfileFile& ini, const MissionIdentity& mission,
                    std::ostream& err);

}  // namespace zmt2::cli
