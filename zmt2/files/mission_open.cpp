// FileCommands::Open: choosing, reading and installing a mission file.
#include <fstream>
#include <memory>

#include "zmt2/files/file_commands.h"
#include "zmt2/files/file_texts.h"
#include "zmt2/files/mission_file_install.h"
#include "zmt2/files/mission_file_reader.h"

namespace zmt2::files {
namespace {

// The worker checks file mode on every poll; it stops treating the mission as a logger's
// within this time, before the logger type changes.
constexpr std::int64_t kFileModeSettleMs = 200;

}  // namespace

OpenResult FileCommands::Open() {
    const FileDialogSetup setup{FileDialogKind::Open, kOpenDialogTitle, folder_.Folder(), {}};
    for (;;) {
        const std::optional<std::string> path = dialogs_.ChooseFile(setup);
        if (!path) return {};
        const std::string name = std::filesystem::path(*path).filename().string();
        std::error_code error;
        std::ifstream in;
        if (std::filesystem::is_regular_file(*path, error)) in.open(*path, std::ios::binary);
        if (!in.is_open()) {
            if (dialogs_.AskAbortRetryIgnore(kOpenErrorCaption, kOpenErrorText + Quoted(name)) ==
                ErrorChoice::Retry) {
                continue;
            }
            return {};
        }
        auto file = std::make_unique<MissionFile>();
        folder_.Remember(*path);
        if (const auto refused = ReadMissionFile(in, *file)) {
            dialogs_.ShowWarning(kOpenErrorCaption, MissionFileErrorText(*refused, name));
            return {};
        }
        state_.FileViewMode = true;
        clock_.SleepFor(kFileModeSettleMs);
        InstallMissionFile(state_, *file);

        OpenResult result;
        result.Loaded = true;
        result.Comments = {file->Comment1, file->Comment2};
        result.StatusText =
            kFileLoadedText + Quoted(name) + (file->Truncated ? kTruncatedNote : "");
        result.Caption = Quoted(name);
        return result;
    }
}

}  // namespace zmt2::files
