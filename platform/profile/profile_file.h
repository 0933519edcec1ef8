#pragma once
// A private-profile settings file ("[Section]" lines and "Key=Value" lines), read and
// written one key at a time by full path, as the programs' original platform offered it.
// Nothing is cached: every call reads the file afresh, so changes made between calls by
// anyone are seen. Section and key names compare case-insensitively (ASCII letters);
// values are trimmed of blanks. Lines that are neither a section, a key nor a comment are
// ignored when reading and kept as they are when writing.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::profile {

class ProfileFile {
public:
    // The programs read every value into a buffer of this many characters, the last of
    // which is the terminator: at most 9 characters of a value are significant.
    static constexpr std::size_t kValueBufferSize = 10;

    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }

    // The value of `key` in `section`, or `default_value` when the file, the section or
    // the key is missing (an empty value is a value). Either is cut to `buffer_size` - 1
    // characters.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view default_value,
                          std::size_t buffer_size = kValueBufferSize) const;

    // Sets `key` in `section` to `value`, creating the file and the section when missing
    // and keeping every other line, comment and the order of keys. The file is replaced
    // as a whole (a new file renamed over the old one), so it is never left half written.
    // False when the file cannot be written or a name or the value would break the file's
    // line structure (a line break, a key holding "=", a section holding "]").
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path path_;
};

}  // namespace platform::profile
