/*
 * Builds a mission's identity from LoggerState and checks or stores it in the [Downloaded] section
 * of the profile file. IdentityOf strips blanks from the ROM text to form the key. WasDownloaded
 * compares the stored value with the current one, so a changed sample count or start stamp counts
 * as not downloaded. RecordDownload overwrites the key.
 */
#include "zmt2/cli/download_record.h"

#include <algorithm>
#include <cstdio>

namespace zmt2::cli {
namespace {

constexpr char kSection[] = "Downloaded";
constexpr std::size_t kValueBuffer = 64;

}  // namespace

MissionIdentity IdentityOf(const LoggerState& state) {
    MissionIdentity identity;
    identity.Logger = state.CurrentRomText;
    std::erase(identity.Logger, ' ');
    char mission[64];
    // Each stamp field takes at least two digits: 120 samples started at year 24, month 3, day 5,
    // 8:07:09 give "120@240305080709".
    std::snprintf(mission, sizeof mission, "%d@%02u%02u%02u%02u%02u%02u", state.MissionSamples,
                  state.MissionStartYear, state.MissionStartMonth, state.MissionStartDay,
                  state.MissionStartHour, state.MissionStartMinute, state.MissionStartSecond);
    identity.Mission = mission;
    return identity;
}

bool WasDownloaded(const platform::profile::ProfileFile& ini, const MissionIdentity& mission) {
    // The empty default never equals Mission, which always holds '@', so a logger never recorded
    // counts as not downloaded.
    return ini.GetString(kSection, mission.Logger, "", kValueBuffer) == mission.Mission;
}

void RecordDownload(const platform::profile::ProfileFile& ini, const MissionIdentity& mission,
                    std::ostream& err) {
    std::error_code error;
    // On failure, error carries the reason printed below.
    if (ini.WriteString(kSection, mission.Logger, mission.Mission, &error)) return;
    err << "Cannot note the download in \"" << ini.Path().string() << "\" (" << error.message()
        << "): a start will count these samples as not downloaded.\n";
}

}  // namespace zmt2::cli
