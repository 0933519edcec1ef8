/*
 * Quotes CSV fields only when they need it and joins them with commas into LF-ended lines.
 */
#include "zmt2/cli/csv_text.h"

namespace zmt2::cli {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        // Each quote is doubled inside the quoted field: a"b becomes "a""b".
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + '\n';
}

}  // namespace zmt2::cli
