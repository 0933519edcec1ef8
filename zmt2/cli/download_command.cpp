// download: the worker's download of the mission, then the mission as a file or as CSV
// (JSON) on stdout. A mission written out is recorded as downloaded.
#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/download_record.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/logger_facts.h"
#include "zmt2/cli/logger_session.h"
#include "zmt2/cli/mission_output.h"
#include "zmt2/cli/sample_export.h"

namespace zmt2::cli {

void RunDownload(const CommandContext& context) {
    LoggerState& state = context.State;
    state.ConvertRequest = false;
    state.DownloadRequest = true;
    std::unique_ptr<files::MissionSnapshot> mission;
    MissionIdentity identity;
    std::string rom;
    RunLoggerSession(state, context.Library, context.Clock, context.Err,
                     [&](LoggerState& s, const CycleView&) {
                         if (s.DownloadRequest) return false;
                         mission = files::TakeMissionSnapshot(s);
                         auto lock = s.Lock();
                         identity = IdentityOf(s);
                         rom = s.CurrentRomText;
                         return true;
                     });

    const int count = mission->Mission.SampleCount;
    const std::filesystem::path& file = context.Arguments.Out;
    const bool json = context.Arguments.Json;
    if (!file.empty()) {
        if (count == 0) {
            context.Err << "The logger holds no samples; nothing written.\n";
        } else {
            WriteMissionFile(file, *mission);
            context.Err << count << " samples written to \"" << file.string() << "\".\n";
        }
        if (json) {
            context.Out << JsonObject()
                               .Add("file", count == 0 ? std::string() : file.string())
                               .Add("count", count)
                               .Text()
                        << '\n';
        }
    } else if (json) {
        context.Out << JsonObject()
                           .Add("logger", ProfileOf(mission->ChipType).Name)
                           .Add("rom", rom)
                           .Add("period", mission->SampleRate)
                           .Add("count", count)
                           .AddRaw("samples", MissionJsonSamples(*mission))
                           .Text()
                    << '\n';
    } else {
        context.Out << MissionCsv(*mission) << std::flush;
    }
    if (count > 0) RecordDownload(context.Ini, identity, context.Err);
}

}  // namespace zmt2::cli
