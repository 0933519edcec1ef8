/*
 * Holds one copy of a settings file's text. Each GetString scans that text line by line for the
 * key, so later changes to the file are never seen.
 */
#include "platform/profile/profile_snapshot.h"

#include <utility>

#include "platform/profile/profile_lines.h"
#include "platform/profile/whole_file_read.h"

namespace platform::profile {
namespace {

std::string CutToBuffer(std::string_view text, std::size_t buffer_size) {
    // A buffer of zero characters has no room even for the terminator, so nothing is returned.
    if (buffer_size == 0) return {};
    // Keeps buffer_size - 1 characters: with the default of 10, "1234567890123" becomes
    // "123456789".
    return std::string(text.substr(0, buffer_size - 1));
}

}  // namespace

ProfileSnapshot ProfileSnapshot::Read(const std::filesystem::path& path) {
    std::error_code error;
    // Any reading error is dropped and gives empty content, so every lookup returns its default.
    return ProfileSnapshot(ReadWholeFile(path, error).value_or(std::string()));
}

ProfileSnapshot::ProfileSnapshot(std::string content) : content_(std::move(content)) {}

std::string ProfileSnapshot::GetString(std::string_view section, std::string_view key,
                                       std::string_view default_value,
                                       std::size_t buffer_size) const {
    // Key lines before the first section header never match. Each header switches matching on or
    // off, so a section split into two parts is searched in both. The first matching key in file
    // order wins.
    bool in_section = false;
    LineCursor lines(WithoutByteOrderMark(content_));
    for (std::string_view raw; lines.Next(raw);) {
        const ProfileLine line = ClassifyLine(raw);
        if (line.kind == ProfileLine::Kind::Section) {
            in_section = NamesEqual(line.name, section);
        } else if (in_section && line.kind == ProfileLine::Kind::Key && NamesEqual(line.name, key)) {
            return CutToBuffer(line.value, buffer_size);
        }
    }
    // The default is trimmed and cut like a stored value.
    return CutToBuffer(TrimBlanks(default_value), buffer_size);
}

}  // namespace platform::profile
