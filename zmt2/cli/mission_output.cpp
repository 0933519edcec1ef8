#include "zmt2/cli/mission_output.h"

#include "platform/profile/atomic_file_write.h"
#include "zmt2/cli/cli_arguments.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/sample_export.h"
#include "zmt2/files/mission_file_writer.h"

namespace zmt2::cli {

void WriteMissionFile(const std::filesystem::path& file, const files::MissionSnapshot& mission) {
    const std::string content =
        IsCsvFile(file) ? MissionCsv(mission)
                        : files::MissionFileBytes(mission.ChipType, "", "", mission.Mission);
    std::error_code error;
    if (!platform::profile::WriteFileAtomically(file, content, &error)) {
        throw CliError(ExitStatus::Output,
                       "cannot write \"" + file.string() + "\": " + error.message());
    }
}

}  // namespace zmt2::cli
