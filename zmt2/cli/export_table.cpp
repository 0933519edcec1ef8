/*
 * Builds typed cells and writes tables of them as CSV or JSON. Each cell keeps its text
 * ready-made, and its kind only decides how JSON writes it: quoted for text, bare for numbers and
 * truth values, null for unknown. Csv quotes each field through CsvLine, and Json wraps each row's
 * JsonMembers in braces.
 */
#include "zmt2/cli/export_table.h"

#include <cmath>

#include "zmt2/cli/csv_text.h"
#include "zmt2/cli/json_text.h"

namespace zmt2::cli {

Cell Cell::Text(std::string text) {
    return {Kind::Text, std::move(text)};
}

Cell Cell::Whole(long long value) {
    return {Kind::Number, std::to_string(value)};
}

Cell Cell::Decimal(double value, int decimals) {
    // NaN or infinity has no JSON number, so it becomes unknown: empty in CSV, null in JSON.
    if (!std::isfinite(value)) return Unknown();
    return {Kind::Number, PointNumber(value, decimals)};
}

// Given the number kind so that JSON writes true or false bare; CSV gets the same words.
Cell Cell::Truth(bool value) {
    return {Kind::Number, value ? "true" : "false"};
}

Cell Cell::Unknown() {
    return {Kind::Unknown, {}};
}

std::string Cell::Json() const {
    switch (kind_) {
        case Kind::Text:
            return JsonString(text_);
        case Kind::Number:
            return text_;
        case Kind::Unknown:
            break;
    }
    return "null";
}

std::string ExportTable::Csv() const {
    std::string csv = CsvLine(Columns);
    std::vector<std::string> texts;
    for (const std::vector<Cell>& row : Rows) {
        texts.clear();
        // CsvText is unquoted; CsvLine quotes each field that needs it.
        for (const Cell& cell : row) texts.push_back(cell.CsvText());
        csv += CsvLine(texts);
    }
    return csv;
}

std::string ExportTable::JsonMembers(std::size_t row) const {
    std::string members;
    const std::vector<Cell>& cells = Rows[row];
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) members += ',';
        // Pairs cells with column names by position, relying on each row having as many cells as
        // there are columns.
        members += JsonString(Columns[i]) + ':' + cells[i].Json();
    }
    return members;
}

std::string ExportTable::Json() const {
    std::string json = "[";
    for (std::size_t row = 0; row < Rows.size(); ++row) {
        if (row > 0) json += ',';
        json += '{' + JsonMembers(row) + '}';
    }
    return json + ']';
}

}  // namespace zmt2::cli
