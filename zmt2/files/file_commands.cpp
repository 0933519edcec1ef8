/*
 * Carries out the clipboard and print commands. Each takes a snapshot of the shared logger state,
 * returns at once when it holds no samples, and otherwise works only on the snapshot, showing any
 * message through the dialogs interface.
 */
#include "zmt2/files/file_commands.h"

#include "platform/profile/atomic_file_write.h"
#include "zmt2/files/clipboard_export.h"
#include "zmt2/files/file_texts.h"
#include "zmt2/files/mission_snapshot.h"

namespace zmt2::files {

FileCommands::FileCommands(LoggerState& state, FileCommandDialogs& dialogs, platform::Clock& clock,
                           MissionFolder folder, FileWriter writer)
    : state_(state),
      dialogs_(dialogs),
      clock_(clock),
      folder_(std::move(folder)),
      writer_(writer ? std::move(writer)
                     : FileWriter([](const std::filesystem::path& path, std::string_view bytes) {
                           return platform::profile::WriteFileAtomically(path, bytes);
                       })) {}

void FileCommands::CopyLog(LogView view) {
    const auto snapshot = TakeMissionSnapshot(state_);
    if (snapshot->Mission.SampleCount == 0) return;
    PutTextOnClipboard(LogClipboardText(snapshot->Mission, snapshot->SampleRate, view));
    // The copy happens either way; only the announcement depends on the flag.
    if (state_.FlagAskNeed) dialogs_.ShowInformation(kLogCopiedText);
}

void FileCommands::CopyHistogram() {
    const auto snapshot = TakeMissionSnapshot(state_);
    if (snapshot->Mission.SampleCount == 0) return;
    PutTextOnClipboard(HistogramClipboardText(snapshot->Mission, snapshot->ChipType));
    if (state_.FlagAskNeed) dialogs_.ShowInformation(kHistogramCopiedText);
}

void FileCommands::PrintTable(const CommentTexts& comments) {
    const auto snapshot = TakeMissionSnapshot(state_);
    if (snapshot->Mission.SampleCount == 0) return;
    const HeaderFlags flags{state_.FlagComment1ToHeader, state_.FlagComment2ToHeader,
                            state_.FlagDateToHeader, state_.FlagTimeToHeader};
    // The values live only until PrepareDataTable has filled the document, which the preview
    // receives by value. The flags are read from the state when the command runs.
    DataTableValues values(
        BuildReportTitles(comments.Upper, comments.Lower, flags, snapshot->Mission.FirstSampleTime),
        snapshot->ChipType, snapshot->Mission);
    dialogs_.ShowPreview(PrepareDataTable(values));
}

}  // namespace zmt2::files
