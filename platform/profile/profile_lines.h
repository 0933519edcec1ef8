#pragma once
// How the lines of a settings file are told apart: "[Section]" lines, "Key=Value" lines,
// and everything else (comments, blank lines, junk). Names compare case-insensitively
// (ASCII letters); names and values are trimmed of blanks.
#include <string_view>

namespace platform::profile {

struct ProfileLine {
    enum class Kind { Section, Key, Other };
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

ProfileLine ClassifyLine(std::string_view raw);
std::string_view TrimBlanks(std::string_view text);
bool NamesEqual(std::string_view a, std::string_view b);

// The content without a UTF-8 byte order mark at its start.
std::string_view WithoutByteOrderMark(std::string_view content);

// The lines of a content one after the other, without their '\n' (a '\r' before it stays
// part of the line).
class LineCursor {
public:
    explicit LineCursor(std::string_view content) : rest_(content) {}
    // False after the last line.
    bool Next(std::string_view& line);

private:
    std::string_view rest_;
};

}  // namespace platform::profile
