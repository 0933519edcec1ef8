/*
 * Writes a ConsoleMission to disk, and every file goes through the atomic writer in
 * WriteOutputFile. A name that IsCsvFile does not accept gets the mission-file bytes, with the
 * origin's comment lines. A CSV name gets the samples, then the header in a second file named by
 * HeaderFileOf. A failed write throws CliError (Output).
 */
#include "zmt2/cli/mission_output.h"

#include "platform/profile/atomic_file_write.h"
#include "zmt2/cli/cli_arguments.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/mission_export.h"
#include "zmt2/cli/sample_export.h"
#include "zmt2/files/mission_file_writer.h"

namespace zmt2::cli {

void WriteMissionFile(const std::filesystem::path& file, const ConsoleMission& mission) {
    if (!IsCsvFile(file)) {
        WriteOutputFile(
            file, files::MissionFileBytes(mission.Snapshot->ChipType, mission.Origin.Comment1,
                                          mission.Origin.Comment2, mission.Snapshot->Mission));
        return;
    }
    // The two CSV files are written one after the other. If the header cannot be written, the
    // samples file has already been replaced.
    WriteOutputFile(file, SampleTable(*mission.Snapshot).Csv());
    WriteOutputFile(HeaderFileOf(file), HeaderCsv(mission));
}

std::filesystem::path HeaderFileOf(const std::filesystem::path& csv) {
    std::filesystem::path header = csv;
    // replace_extension swaps only the last extension: "log.csv" becomes "log.header.csv".
    return header.replace_extension(".header.csv");
}

void WriteOutputFile(const std::filesystem::path& file, const std::string& content) {
    std::error_code error;
    if (!platform::profile::WriteFileAtomically(file, content, &error)) {
        throw CliError(ExitStatus::Output,
                       "cannot write \"" + file.string() + "\": " + error.message());
    }
}

}  // namespace zmt2::cli
