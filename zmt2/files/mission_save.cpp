// FileCommands::Save: the save dialog's rules and the write of the mission file.
#include <cstdio>

#include "zmt2/files/file_commands.h"
#include "zmt2/files/file_texts.h"
#include "zmt2/files/mission_file_writer.h"
#include "zmt2/files/mission_snapshot.h"
#include "zmt2/files/mission_text_format.h"

namespace zmt2::files {
namespace {

// "Сохранение 5 янв 2017 г  9:05.zmt" from the mission's start stamp.
std::string SaveDialogTitle(const LoggerState& state) {
    // Locked so the day, month, year, hour and minute are read as one stamp.
    auto lock = state.Lock();
    char stamp[64];
    // The year is an offset from 2000, hence the literal "20" before %02u. %2u pads the hour with
    // a blank: day 5, year 17 and 9:05 give "5 янв 2017 г  9:05.zmt".
    std::snprintf(
        stamp, sizeof stamp, "%u %s 20%02u г %2u:%02u.zmt", unsigned{state.MissionStartDay},
        MonthAbbreviation(state.MissionStartMonth).c_str(), unsigned{state.MissionStartYear},
        unsigned{state.MissionStartHour}, unsigned{state.MissionStartMinute});
    return kSaveDialogTitle + std::string(stamp);
}

bool HasMissionExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Only ASCII letters are lowered, which is enough to match ".ZMT" or ".Zmt".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == kMissionFileExtension;
}

}  // namespace

void FileCommands::Save(const CommentTexts& comments, const std::function<void()>& show_data_tab) {
    {
        auto lock = state_.Lock();
        // There is nothing to save when either count is zero; the lock is dropped before any
        // dialog opens.
        if (state_.MissionSamples == 0 || state_.Mission.SampleCount == 0) return;
    }
    if (!state_.FileViewMode && state_.ActivePage != GaugePage::Data && show_data_tab)
        show_data_tab();
    FileDialogSetup setup{FileDialogKind::Save, SaveDialogTitle(state_), folder_.Folder(),
                          kInitialFileName};
    for (;;) {
        const std::optional<std::string> path = dialogs_.ChooseFile(setup);
        if (!path) return;
        // A name without the extension is offered again with it appended: "log.txt" comes back as
        // "log.txt.zmt" and the dialog reopens.
        if (!HasMissionExtension(*path)) {
            setup.FileName = *path + kMissionFileExtension;
            continue;
        }
        // The snapshot is taken after the dialog closes, so it holds the mission as it stands when
        // written.
        const auto snapshot = TakeMissionSnapshot(state_);
        const std::string bytes =
            MissionFileBytes(snapshot->ChipType, comments.Upper, comments.Lower, snapshot->Mission);
        // The folder is remembered only after a successful write.
        if (writer_(*path, bytes)) {
            folder_.Remember(*path);
            return;
        }
        if (dialogs_.AskAbortRetryIgnore(kSaveErrorCaption, kSaveErrorText) != ErrorChoice::Retry) {
            return;
        }
        // On Retry the dialog reopens with the failed path filled in.
        setup.FileName = *path;
    }
}

}  // namespace zmt2::files
