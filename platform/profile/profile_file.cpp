#include "platform/profile/profile_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/profile/atomic_file_write.h"

namespace platform::profile {
namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// What one line of the file is. Comments, blank lines and junk are all `Other`.
struct Line {
    enum class Kind { Section, Key, Other };
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

Line Classify(std::string_view raw) {
    const std::string_view text = Trim(raw);
    if (text.empty() || text.front() == ';') return {};
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return {};
        return {Line::Kind::Section, Trim(text.substr(1, close - 1)), {}};
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = Trim(text.substr(0, equals));
    if (name.empty()) return {};
    return {Line::Kind::Key, name, Trim(text.substr(equals + 1))};
}

// The lines without their '\n' (a '\r' before it stays part of the line).
std::vector<std::string_view> SplitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const auto end = content.find('\n');
        lines.push_back(content.substr(0, end));
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

// The whole file; nothing when it does not exist or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return content;
}

std::string CutToBuffer(std::string_view text, std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    return std::string(text.substr(0, buffer_size - 1));
}

bool BreaksLines(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view default_value, std::size_t buffer_size) const {
    const std::optional<std::string> content = ReadFile(path_);
    if (content) {
        bool in_section = false;
        for (const std::string_view raw : SplitLines(*content)) {
            const Line line = Classify(raw);
            if (line.kind == Line::Kind::Section) {
                in_section = EqualsIgnoringCase(line.name, section);
            } else if (in_section && line.kind == Line::Kind::Key &&
                       EqualsIgnoringCase(line.name, key)) {
                return CutToBuffer(line.value, buffer_size);
            }
        }
    }
    return CutToBuffer(Trim(default_value), buffer_size);
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) const {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || BreaksLines(section) || BreaksLines(key) ||
        BreaksLines(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
        key.front() == ';' || key.front() == '[') {
        return false;
    }

    std::string content;
    std::error_code error;
    if (std::filesystem::exists(path_, error)) {
        std::optional<std::string> existing = ReadFile(path_);
        if (!existing) return false;  // never replace a file that could not be read
        content = std::move(*existing);
    }
    const std::vector<std::string_view> lines = SplitLines(content);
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
        const Line line = Classify(lines[i]);
        if (line.kind == Line::Kind::Section) {
            in_section = EqualsIgnoringCase(line.name, section);
            in_first_section = in_section && !insert_at;
        } else if (in_section && line.kind == Line::Kind::Key &&
                   EqualsIgnoringCase(line.name, key)) {
            replace_at = i;
            break;
        }
        if (in_first_section && (line.kind == Line::Kind::Section || !Trim(lines[i]).empty())) {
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
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return WriteFileAtomically(path_, text);
}

}  // namespace platform::profile
