#pragma once
// The formats the print preview exports the data table to, besides printing it.
#include <QString>
#include <string>

#include "zmt2/files/data_table_values.h"

namespace zmt2::files {

enum class ExportFormat { Pdf, Odt, Html, Text, Csv };

// The file dialog's filter of a format, e.g. "PDF (*.pdf)".
QString ExportFilter(ExportFormat format);

// Writes the table to `path` in `format`; false when the file cannot be written.
bool ExportDataTable(const DataTableDocument& document, ExportFormat format, const QString& path);

// The table as an HTML page (the title, then one table of the records with a row for each
// day's date); the ODT export is this page converted by Qt's text document. UTF-8.
std::string DataTableHtml(const DataTableDocument& document);

// Plain text for printers: the title lines, then the columns padded with blanks and each
// day's date on a line of its own. UTF-8.
std::string DataTablePlainText(const DataTableDocument& document);

// CSV for spreadsheets: a heading line and one line per record with the columns "№",
// "Дата" (on the first record of a day), "Время" and the temperature, separated by ";"
// (the numbers have decimal commas); UTF-8 with a byte order mark, CR LF line ends.
std::string DataTableCsv(const DataTableDocument& document);

}  // namespace zmt2::files
