/*
 * Loads the mission that download and plot work on into LoggerState. It either runs a logger
 * session that downloads the mission, or reads a mission file and installs it. LoadMission chooses
 * by whether --file is empty. The result carries the file's path and comment lines for a file, or
 * the logger's MissionIdentity for a download.
 */
#include "zmt2/cli/mission_source.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/logger_session.h"
#include "zmt2/files/file_texts.h"
#include "zmt2/files/mission_file_install.h"
#include "zmt2/files/mission_file_reader.h"

namespace zmt2::cli {
namespace {

LoadedMission Download(const CommandContext& context) {
    LoggerState& state = context.State;
    state.ConvertRequest = false;
    state.DownloadRequest = true;
    MissionIdentity identity;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView&) {
                         // The worker clears DownloadRequest once its download is done, so the
                         // session ends at the first cycle after that.
                         if (s.DownloadRequest) return false;
                         auto lock = s.Lock();
                         identity = IdentityOf(s);
                         return true;
                     });
    return {{}, identity};
}

LoadedMission ReadFile(const CommandContext& context) {
    const std::filesystem::path& path = context.Arguments.File;
    std::error_code error;
    std::ifstream in;
    // is_regular_file takes an error code, so a missing path or a folder leaves the stream closed
    // and gives the one "cannot read" error instead of throwing.
    if (std::filesystem::is_regular_file(path, error)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        throw CliError(ExitStatus::BadArgument, "cannot read \"" + path.string() + "\"");
    }
    auto file = std::make_unique<files::MissionFile>();
    if (const auto refused = files::ReadMissionFile(in, *file)) {
        std::string message = files::MissionFileErrorText(*refused, path.string());
        // The reader's text may span lines; joining them keeps the CliError on one line.
        std::replace(message.begin(), message.end(), '\n', ' ');
        throw CliError(ExitStatus::BadArgument, message);
    }
    if (file->Truncated) {
        context.Err << "\"" << path.string() << "\" holds more samples than a mission; the first "
                    << kMaxSamples << " were read.\n";
    }
    files::InstallMissionFile(context.State, *file);
    return {{path, file->Comment1, file->Comment2}, std::nullopt};
}

}  // namespace

LoadedMission LoadMission(const CommandContext& context) {
    return context.Arguments.File.empty() ? Download(context) : ReadFile(context);
}

}  // namespace zmt2::cli
