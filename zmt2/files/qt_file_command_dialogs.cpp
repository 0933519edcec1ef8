/*
 * Shows the file commands' modal Qt dialogs over parent_ and turns each answer into plain C++
 * values. UTF-8 std::string goes in and out, a cancelled file choice becomes std::nullopt, and the
 * three-button warning becomes an ErrorChoice. Each call blocks until its dialog closes.
 */
#include <QFileDialog>
#include <QMessageBox>

#include "zmt2/files/data_table_preview.h"
#include "zmt2/files/file_command_dialogs.h"
#include "zmt2/files/file_texts.h"

namespace zmt2::files {
namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

std::optional<std::string> QtFileCommandDialogs::ChooseFile(const FileDialogSetup& setup) {
    QFileDialog dialog(parent_, Text(setup.Title), Text(setup.Folder));
    dialog.setNameFilters({kMissionFilesFilter, kAllFilesFilter});
    if (setup.Kind == FileDialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Only the save dialog forces the extension; the open dialog accepts only an existing
        // file.
        dialog.setDefaultSuffix("zmt");  // a name without extension gets it
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A preset name preselects that file, such as the suggested save name or a corrected name
    // shown again.
    if (!setup.FileName.empty()) dialog.selectFile(Text(setup.FileName));
    // Cancel, or an accepted dialog with no selection, both yield nullopt; otherwise the first
    // selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

ErrorChoice QtFileCommandDialogs::AskAbortRetryIgnore(const std::string& caption,
                                                      const std::string& text) {
    // Retry is the default button, so Enter retries; any answer other than Retry or Ignore maps to
    // Abort.
    const auto answer = QMessageBox::warning(
        parent_, Text(caption), Text(text),
        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry);
    if (answer == QMessageBox::Retry) return ErrorChoice::Retry;
    return answer == QMessageBox::Ignore ? ErrorChoice::Ignore : ErrorChoice::Abort;
}

void QtFileCommandDialogs::ShowWarning(const std::string& caption, const std::string& text) {
    QMessageBox::warning(parent_, Text(caption), Text(text));
}

void QtFileCommandDialogs::ShowInformation(const std::string& text) {
    QMessageBox::information(parent_, kMessageCaption, Text(text));
}

// The preview takes the document by move and runs modally, so it is gone when this returns.
void QtFileCommandDialogs::ShowPreview(DataTableDocument document) {
    DataTablePreview preview(std::move(document), parent_);
    preview.Exec();
}

}  // namespace zmt2::files
