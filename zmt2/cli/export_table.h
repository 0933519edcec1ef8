#pragma once
// A table as download exports it: named columns and rows of cells, written as CSV (a
// header row naming the columns, then one line per row) or as a JSON array with one
// object per row, keyed by the column names. Numbers and truth values are written as
// they are, texts as texts; a value that is not known is null in JSON and empty in CSV.
#include <string>
#include <vector>

namespace zmt2::cli {

class Cell {
public:
    static Cell Text(std::string text);
    static Cell Whole(long long value);
    // With `decimals` digits after a decimal point; not a number: unknown.
    static Cell Decimal(double value, int decimals);
    static Cell Truth(bool value);
    static Cell Unknown();

    // As CSV holds it, before quoting.
    const std::string& CsvText() const { return text_; }
    std::string Json() const;

private:
    enum class Kind { Text, Number, Unknown };
    Cell(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

struct ExportTable {
    std::vector<std::string> Columns;
    std::vector<std::vector<Cell>> Rows;  // as many cells as columns

    std::string Csv() const;
    // [{"column":value,...},...]
    std::string Json() const;
    // Row `row` as the members of a JSON object, without the braces.
    std::string JsonMembers(std::size_t row) const;
};

}  // namespace zmt2::cli
