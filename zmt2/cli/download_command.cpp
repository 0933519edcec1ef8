// download: the worker's download of the mission (or a mission file read), then the
// mission as a file, as CSV or as JSON on stdout, or one of its tables (events,
// histogram) as CSV. A logger's mission whose samples are written out is recorded as
// downloaded.
#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/mission_export.h"
#include "zmt2/cli/mission_output.h"
#include "zmt2/cli/mission_source.h"
#include "zmt2/cli/sample_export.h"

namespace zmt2::cli {
namespace {

// With --json: {"file":...,"count":...} (of samples) or {"file":...,"rows":...} (of a table).
void ReportFile(const CommandContext& context, const std::filesystem::path& file, const char* what,
                int how_many) {
    if (!context.Arguments.Json) return;
    context.Out << JsonObject().Add("file", file.string()).Add(what, how_many).Text() << '\n';
}

// --events or --histogram.
void WriteTable(const CommandContext& context, const ConsoleMission& mission) {
    const ExportTable table =
        context.Arguments.Table == CsvTable::Events ? EventTable(mission) : HistogramTable(mission);
    const std::filesystem::path& file = context.Arguments.Out;
    if (file.empty()) {
        context.Out << table.Csv() << std::flush;
        return;
    }
    WriteOutputFile(file, table.Csv());
    const int rows = static_cast<int>(table.Rows.size());
    context.Err << rows << " rows written to \"" << file.string() << "\".\n";
    ReportFile(context, file, "rows", rows);
}

}  // namespace

void RunDownload(const CommandContext& context) {
    const LoadedMission loaded = LoadMission(context);
    const ConsoleMission mission = TakeConsoleMission(context.State, loaded.Origin);
    if (context.Arguments.Table != CsvTable::Samples) return WriteTable(context, mission);

    const int count = mission.Snapshot->Mission.SampleCount;
    const std::filesystem::path& file = context.Arguments.Out;
    if (!file.empty()) {
        if (count == 0) {
            context.Err << "The logger holds no samples; nothing written.\n";
        } else {
            WriteMissionFile(file, mission);
            context.Err << count << " samples written to \"" << file.string() << "\".\n";
        }
        ReportFile(context, count == 0 ? std::filesystem::path() : file, "count", count);
    } else if (context.Arguments.Json) {
        context.Out << MissionJson(mission) << '\n';
    } else {
        context.Out << SampleTable(*mission.Snapshot).Csv() << std::flush;
    }
    if (count > 0 && loaded.Identity) RecordDownload(context.Ini, *loaded.Identity, context.Err);
}

}  // namespace zmt2::cli
