/*
 * Splits settings text into lines and sorts each line into a section header, a key line or
 * anything else. Names and values come back as views into the caller's text, so that text must
 * outlive them. Names match case-insensitively for ASCII letters only.
 */
#include "platform/profile/profile_lines.h"

namespace platform::profile {
namespace {

// The carriage return counts as a blank, so a "\r\n" line end never reaches a name or a value.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// An empty or all-blank text gives an empty view; "  12 \t" gives "12".
std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only 'A' to 'Z' are folded; every other byte, including those above 127, must match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

ProfileLine ClassifyLine(std::string_view raw) {
    const std::string_view text = TrimBlanks(raw);
    // A line whose first non-blank character is ';' is a comment.
    if (text.empty() || text.front() == ';') return {};
    if (text.front() == '[') {
        const auto close = text.find(']');
        // A '[' without a ']', such as "[Config", is not a section.
        if (close == std::string_view::npos) return {};
        // Text after the first ']' is ignored, and "[]" gives an empty name.
        return {ProfileLine::Kind::Section, TrimBlanks(text.substr(1, close - 1)), {}};
    }
    // The first '=' splits the line, so a value may hold '=' but a name never does.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = TrimBlanks(text.substr(0, equals));
    // A line such as "=orphan value" has no name and is skipped.
    if (name.empty()) return {};
    return {ProfileLine::Kind::Key, name, TrimBlanks(text.substr(equals + 1))};
}

std::string_view WithoutByteOrderMark(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    return content;
}

bool LineCursor::Next(std::string_view& line) {
    if (rest_.empty()) return false;
    const auto end = rest_.find('\n');
    line = rest_.substr(0, end);
    // A final '\n' leaves nothing behind, so no empty last line is produced; "a\n\nb" gives "a",
    // "", "b".
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return true;
}

}  // namespace platform::profile
