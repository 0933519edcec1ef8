#pragma once
// CSV as spreadsheet programs read it: fields separated by commas, lines ended by LF, a
// field that holds a comma, a quote or a line break in double quotes (quotes doubled).
#include <string>
#include <string_view>
#include <vector>

namespace zmt2::cli {

std::string CsvField(std::string_view text);
// The fields as one line, LF-ended.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace zmt2::cli
