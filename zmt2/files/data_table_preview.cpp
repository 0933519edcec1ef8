/*
 * Builds the print preview around a high-resolution printer that the dialog shows. The dialog
 * repaints the document through the table renderer whenever it asks, and an added export button
 * opens a menu of formats. Each menu action calls the export routine with its format, which asks
 * for a path and writes the file, warning when writing fails.
 */
#include "zmt2/files/data_table_preview.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include "zmt2/files/data_table_painter.h"
#include "zmt2/files/file_texts.h"

namespace zmt2::files {
namespace {

struct ExportEntry {
    ExportFormat Format;
    const char* Caption;
};
// The menu's entries, in menu order. They cover all five formats, so ExportAction finds an action
// for each.
constexpr ExportEntry kExports[] = {
    {ExportFormat::Pdf, "PDF..."},
    {ExportFormat::Odt, "Документ OpenDocument (ODT)..."},
    {ExportFormat::Html, "HTML..."},
    {ExportFormat::Text, "Текст..."},
    {ExportFormat::Csv, "CSV для электронных таблиц..."},
};

}  // namespace

DataTablePreview::DataTablePreview(DataTableDocument document, QWidget* parent)
    : document_(std::move(document)), dialog_(&printer_, parent) {
    dialog_.setWindowTitle(kPreviewTitle);
    printer_.setDocName(QString::fromStdString(document_.PageTitle));
    // Full page, so the painter's coordinates start at the paper's corner, as the renderer's
    // zero-margin layout expects.
    printer_.setFullPage(true);
    QObject::connect(&dialog_, &QPrintPreviewDialog::paintRequested, &dialog_,
                     [this](QPrinter* printer) { RenderDataTable(*printer, document_); });

    auto* menu = new QMenu(&dialog_);
    for (const ExportEntry& entry : kExports) {
        QAction* action = menu->addAction(QString::fromUtf8(entry.Caption));
        QObject::connect(action, &QAction::triggered, &dialog_,
                         [this, format = entry.Format] { Export(format); });
        exports_.emplace_back(entry.Format, action);
    }
    auto* button = new QToolButton(&dialog_);
    button->setText(kExportCaption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // Only the first tool bar found gets the button; without one, the button is created but not
    // placed.
    if (auto* toolbar = dialog_.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        toolbar->addWidget(button);
    }
}

QAction* DataTablePreview::ExportAction(ExportFormat format) const {
    for (const auto& [entry_format, action] : exports_) {
        if (entry_format == format) return action;
    }
    return nullptr;
}

void DataTablePreview::Export(ExportFormat format) {
    const QString path =
        QFileDialog::getSaveFileName(&dialog_, kExportCaption, QString(), ExportFilter(format));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    if (!ExportDataTable(document_, format, path)) {
        QMessageBox::warning(&dialog_, kExportCaption,
                             kExportFailedText + QFileInfo(path).fileName() + "\"");
    }
}

}  // namespace zmt2::files
