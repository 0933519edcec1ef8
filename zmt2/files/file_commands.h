#pragma once
// The main window's commands for mission files, clipboard copies and the printed data
// table. Each runs on the window thread and returns when done; the window applies what
// an open returns. What they show goes through FileCommandDialogs.
//
//   files::QtFileCommandDialogs dialogs(this);
//   files::FileCommands commands(state, dialogs, clock, files::MissionFolder(ini, documents));
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "zmt2/files/clipboard_texts.h"
#include "zmt2/files/file_command_dialogs.h"
#include "zmt2/files/mission_folder.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// The texts of the two comment edits, as they are (UTF-8).
struct CommentTexts {
    std::string Upper;
    std::string Lower;
};

// What the window does after Open (nothing when !Loaded): activate the data tab
// (RequestPage 1, ActivePage 1, main button "Считать"), check "Дата, время", refill the
// histogram range labels for the new logger type (TableHistDiapasonFill), put `Comments`
// into the comment edits, `StatusText` on the status bar and `Caption` as window caption,
// and signal GrRefreshEvent and HstRefreshEvent.
struct OpenResult {
    bool Loaded = false;
    CommentTexts Comments;
    std::string StatusText;  // "Данные считаны из файла \"name.zmt\"", with a note when cut
    std::string Caption;  // "\"name.zmt\""
};

// Writes a whole file, or leaves an existing one as it was and returns false.
using FileWriter = std::function<bool(const std::filesystem::path&, std::string_view)>;

class FileCommands {
public:
    // `folder`: where both file dialogs open, and what keeps the folder of the files
    // opened and saved. `writer` defaults to a write into a new file beside the target
    // that is renamed over it once complete.
    FileCommands(LoggerState& state, FileCommandDialogs& dialogs, platform::Clock& clock,
                 MissionFolder folder, FileWriter writer = {});

    // Toolbar Save, "&Сохранить как...". Does nothing without samples. Outside file mode
    // with another tab active it first calls `show_data_tab` (RequestPage 1, activate the
    // data tab, main button "Считать"). A name whose extension is not .zmt gets ".zmt"
    // appended and the dialog shows again; a failed write offers Abort/Retry/Ignore.
    void Save(const CommentTexts& comments, const std::function<void()>& show_data_tab);

    // Toolbar Open, "&Открыть файл...". On success the file's mission replaces the loaded
    // one and file mode is on; a file that cannot be opened offers Abort/Retry/Ignore, a
    // file that cannot be loaded is refused with a warning naming the line, and the
    // program's state stays as it was.
    OpenResult Open();

    // "&Журнал - в буфер обмена", "&Гистограмму - в буфер обмена": nothing without samples;
    // announced when FlagAskNeed is set.
    void CopyLog(LogView view);
    void CopyHistogram();

    // "&Печать таблицы данных": nothing without samples; otherwise the preview, titled by
    // the comments and the header settings of `state`.
    void PrintTable(const CommentTexts& comments);

private:
    LoggerState& state_;
    FileCommandDialogs& dialogs_;
    platform::Clock& clock_;
    const MissionFolder folder_;
    const FileWriter writer_;
};

}  // namespace zmt2::files
