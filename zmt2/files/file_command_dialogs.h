#pragma once
// Everything the file, clipboard and print commands show the user, behind one interface:
// the main window passes QtFileCommandDialogs, tests pass scripted answers, so no test
// opens a modal window.
#include <optional>
#include <string>

#include "zmt2/files/data_table_values.h"

class QWidget;

namespace zmt2::files {

enum class FileDialogKind { Open, Save };

// A common file dialog; both kinds offer the mission files ("*.zmt") and all files.
struct FileDialogSetup {
    FileDialogKind Kind = FileDialogKind::Open;
    std::string Title;
    std::string Folder;    // the folder shown first
    std::string FileName;  // the name (or full path) proposed, empty for none
};

enum class ErrorChoice { Abort, Retry, Ignore };

class FileCommandDialogs {
public:
    virtual ~FileCommandDialogs() = default;

    // The full path chosen, nullopt when cancelled. A save dialog asks before it accepts
    // an existing file.
    virtual std::optional<std::string> ChooseFile(const FileDialogSetup& setup) = 0;
    // Abort, Retry and Ignore with a warning icon; Retry is the default button.
    virtual ErrorChoice AskAbortRetryIgnore(const std::string& caption,
                                            const std::string& text) = 0;
    virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
    // A plain information message captioned with the application title.
    virtual void ShowInformation(const std::string& text) = 0;
    // The print preview of the data table, from which the user prints or exports it.
    virtual void ShowPreview(DataTableDocument document) = 0;
};

// The dialogs as Qt shows them, modal to `parent`.
class QtFileCommandDialogs final : public FileCommandDialogs {
public:
    explicit QtFileCommandDialogs(QWidget* parent) : parent_(parent) {}

    std::optional<std::string> ChooseFile(const FileDialogSetup& setup) override;
    ErrorChoice AskAbortRetryIgnore(const std::string& caption, const std::string& text) override;
    void ShowWarning(const std::string& caption, const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void ShowPreview(DataTableDocument document) override;

private:
    QWidget* parent_;
};

}  // namespace zmt2::files
