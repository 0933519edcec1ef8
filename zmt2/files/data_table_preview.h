#pragma once
// The print preview of the data table: Qt's preview window (zoom, page set-up, print)
// with an "Экспорт" button that writes the table as PDF, ODT, HTML, plain text or CSV.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <utility>
#include <vector>

#include "zmt2/files/data_table_exports.h"
#include "zmt2/files/data_table_values.h"

class QAction;

namespace zmt2::files {

class DataTablePreview {
public:
    DataTablePreview(DataTableDocument document, QWidget* parent);

    // Shows the preview modally.
    void Exec() { dialog_.exec(); }

    QPrintPreviewDialog& Dialog() { return dialog_; }
    QPrinter& Printer() { return printer_; }
    // The export command of one format.
    QAction* ExportAction(ExportFormat format) const;

private:
    void Export(ExportFormat format);

    const DataTableDocument document_;
    QPrinter printer_{QPrinter::HighResolution};
    QPrintPreviewDialog dialog_;  // after the printer it shows
    std::vector<std::pair<ExportFormat, QAction*>> exports_;
};

}  // namespace zmt2::files
