/*
 * Rebuilds a settings file's text with one key set. The content without its byte-order mark is
 * split into lines, one pass finds the key's line or the insertion point in the first section of
 * that name, and the lines are joined again with the mark put back in front.
 */
#include "platform/profile/profile_edit.h"

#include <utility>
#include <vector>

#include "platform/profile/profile_lines.h"

namespace platform::profile {
namespace {

bool BreaksLines(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
    // The empty checks come first, so front() only ever sees a non-empty trimmed key.
    return !section.empty() && !key.empty() && !BreaksLines(section) && !BreaksLines(key) &&
           !BreaksLines(value) && section.find(']') == section.npos &&
           key.find('=') == key.npos && key.front() != ';' && key.front() != '[';
}

}  // namespace

std::optional<std::string> WithProfileKey(std::string_view content, std::string_view section,
                                          std::string_view key, std::string_view value) {
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (!ValidNames(section, key, value)) return std::nullopt;
    const std::string_view body = WithoutByteOrderMark(content);
    const std::string_view mark = content.substr(0, content.size() - body.size());
    std::vector<std::string_view> lines;
    LineCursor cursor(body);
    for (std::string_view line; cursor.Next(line);) lines.push_back(line);
    // Line ends follow the first line: when it ends in "\r", the new lines get "\r" before the
    // "\n" added at the join, so a CRLF file stays CRLF.
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string eol = crlf ? "\r" : "";
    const std::string key_line = std::string(key) + "=" + std::string(value) + eol;

    // The key's line; else the line after the last non-blank line of the first section
    // of that name (comments and junk at its end stay with it).
    std::optional<std::size_t> replace_at;
    std::optional<std::size_t> insert_at;
    bool in_section = false;
    bool in_first_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine line = ClassifyLine(lines[i]);
        if (line.kind == ProfileLine::Kind::Section) {
            in_section = NamesEqual(line.name, section);
            // This is true only while insert_at is unset, so a later section of the same name can
            // still hold the line to replace but never moves the insertion point.
            in_first_section = in_section && !insert_at;
        } else if (in_section && line.kind == ProfileLine::Kind::Key &&
                   NamesEqual(line.name, key)) {
            replace_at = i;
            break;
        }
        // Blank lines do not move insert_at: in "[s]", "a=1", "", "[t]" a new key goes right after
        // "a=1".
        if (in_first_section &&
            (line.kind == ProfileLine::Kind::Section || !TrimBlanks(lines[i]).empty())) {
            insert_at = i + 1;
        }
    }

    std::vector<std::string> out(lines.begin(), lines.end());
    if (replace_at) {
        out[*replace_at] = key_line;
    } else if (insert_at) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*insert_at), key_line);
    } else {
        std::string header = "[";
        header.append(section).append("]").append(eol);
        out.push_back(std::move(header));
        out.push_back(key_line);
    }
    std::string text(mark);
    // Every line, the last one included, ends with "\n", so a file without a final line break gets
    // one.
    for (const std::string& line : out) text.append(line).append("\n");
    return text;
}

}  // namespace platform::profile
