/*
 * Turns one DataTableDocument (a title, a temperature heading and rows of number, date, time and
 * temperature) into five export formats and writes the chosen one to a path. ExportDataTable picks
 * the writer: PDF goes through RenderDataTable on a QPdfWriter, ODT loads the HTML text into a
 * QTextDocument and writes it as OpenDocument, and HTML, plain text and CSV are built as UTF-8
 * strings and saved whole through SaveBytes. A row with a non-empty Date gets a date line of its
 * own in HTML and text.
 */
#include "zmt2/files/data_table_exports.h"

#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <sstream>

#include "zmt2/files/data_table_painter.h"

namespace zmt2::files {
namespace {

// Column widths, in characters, of the plain text's number and time columns; the temperature
// column is last and is not padded.
constexpr int kNumberWidth = 8;
constexpr int kTimeWidth = 8;

// Characters, not bytes, of a UTF-8 text.
std::size_t Length(const std::string& utf8) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "№", three bytes,
    // counts as one.
    std::size_t length = 0;
    for (const char c : utf8) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return length;
}

std::string Padded(const std::string& text, int width) {
    const std::size_t length = Length(text);
    const auto wanted = static_cast<std::size_t>(width);
    // A text already as long as `width` still gets one space, so the next column never runs into
    // it; "№" with width 8 becomes "№" and 7 spaces.
    return length >= wanted ? text + ' ' : text + std::string(wanted - length, ' ');
}

std::string CsvField(const std::string& text) {
    // Quotes only texts holding the separator ';', a quote or a line break, doubling each quote
    // inside: a"b becomes "a""b".
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

std::string Html(const std::string& text) {
    // Turns <, >, & and " into entities; the attribute texts that Cell adds are fixed and are not
    // escaped.
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

std::string Cell(const char* tag, const std::string& text, const char* attributes = "") {
    return std::string("<") + tag + attributes + ">" + Html(text) + "</" + tag + ">";
}

bool SaveBytes(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, so returning before commit leaves any existing file at
    // `path` as it was.
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        return false;
    }
    return file.commit();
}

bool SavePdf(const DataTableDocument& document, const QString& path) {
    QPdfWriter writer(path);
    writer.setTitle(QString::fromStdString(document.PageTitle));
    writer.setCreator("ZMT2");
    // The result is RenderDataTable's; title and creator go into the PDF's document information.
    return RenderDataTable(writer, document);
}

bool SaveOdt(const DataTableDocument& document, const QString& path) {
    QTextDocument text;
    // The ODT holds what QTextDocument keeps of the HTML export, so both share one layout.
    text.setHtml(QString::fromStdString(DataTableHtml(document)));
    QTextDocumentWriter writer(path, "odf");
    return writer.write(&text);
}

}  // namespace

QString ExportFilter(ExportFormat format) {
    switch (format) {
        case ExportFormat::Pdf:
            return "PDF (*.pdf)";
        case ExportFormat::Odt:
            return "OpenDocument (*.odt)";
        case ExportFormat::Html:
            return "HTML (*.html *.htm)";
        case ExportFormat::Text:
            return "Текст (*.txt)";
        case ExportFormat::Csv:
            return "CSV (*.csv)";
    }
    // Only for a value outside the enum: an empty filter.
    return {};
}

std::string DataTableHtml(const DataTableDocument& document) {
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       Html(document.PageTitle) + "</title></head>\n<body>\n";
    std::istringstream title(document.Title);
    // Each line of the title, split at '\n', becomes its own centered heading.
    for (std::string line; std::getline(title, line);)
        html += Cell("h2", line, " align=\"center\"") + "\n";
    html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" align=\"center\">\n<tr>" +
            Cell("th", "№") + Cell("th", "Время") + Cell("th", document.TemperatureHeading) +
            "</tr>\n";
    for (const DataTableRow& row : document.Rows) {
        if (!row.Date.empty()) {
            html += "<tr>" + Cell("td", row.Date, " colspan=\"3\" align=\"center\"") + "</tr>\n";
        }
        html += "<tr>" + Cell("td", row.Number, " align=\"center\"") +
                Cell("td", row.Time, " align=\"center\"") +
                Cell("td", row.Temperature, " align=\"center\"") + "</tr>\n";
    }
    return html + "</table>\n</body></html>\n";
}

std::string DataTablePlainText(const DataTableDocument& document) {
    std::string text = document.Title + "\n\n";
    text += Padded("№", kNumberWidth) + Padded("Время", kTimeWidth) + document.TemperatureHeading +
            "\n";
    for (const DataTableRow& row : document.Rows) {
        if (!row.Date.empty()) text += row.Date + "\n";
        text += Padded(row.Number, kNumberWidth) + Padded(row.Time, kTimeWidth) + row.Temperature +
                "\n";
    }
    return text;
}

std::string DataTableCsv(const DataTableDocument& document) {
    // Fields are separated by ';' and rows end with CR LF; the heading row starts with three fixed
    // bytes before "№".
    std::string csv = "\xEF\xBB\xBF№;Дата;Время;" + CsvField(document.TemperatureHeading) + "\r\n";
    for (const DataTableRow& row : document.Rows) {
        // Every row has four fields; the Date field is empty on rows whose Date is empty.
        csv += CsvField(row.Number) + ';' + CsvField(row.Date) + ';' + CsvField(row.Time) + ';' +
               CsvField(row.Temperature) + "\r\n";
    }
    return csv;
}

bool ExportDataTable(const DataTableDocument& document, ExportFormat format, const QString& path) {
    switch (format) {
        case ExportFormat::Pdf:
            return SavePdf(document, path);
        case ExportFormat::Odt:
            return SaveOdt(document, path);
        case ExportFormat::Html:
            return SaveBytes(path, DataTableHtml(document));
        case ExportFormat::Text:
            return SaveBytes(path, DataTablePlainText(document));
        case ExportFormat::Csv:
            return SaveBytes(path, DataTableCsv(document));
    }
    // Only for a format outside the enum: nothing is written.
    return false;
}

}  // namespace zmt2::files
