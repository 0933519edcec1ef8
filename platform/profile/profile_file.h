#pragma once
// A private-profile settings file ("[Section]" lines and "Key=Value" lines), read and
// written one key at a time by full path, as the programs' original platform offered it.
// Nothing is cached: every call reads the file afresh, so changes made between calls by
// anyone are seen; Read() takes one reading for a batch of keys. Section and key names
// compare case-insensitively (ASCII letters); values are trimmed of blanks. Lines that are
// neither a section, a key nor a comment are ignored when reading and kept as they are
// when writing. A UTF-8 byte order mark at the start is skipped, and kept.
//
// Programs that share the file (several ZMT2 and zmt2-cli at once) lose none of each
// other's keys: every write reads, changes and replaces the file under the file's lock
// (file_lock.h).
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/profile/profile_reader.h"
#include "platform/profile/profile_snapshot.h"

namespace platform::profile {

class ProfileFile final : public ProfileReader {
public:
    explicit ProfileFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }

    using ProfileReader::kValueBufferSize;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view default_value,
                          std::size_t buffer_size = kValueBufferSize) const override;
    // The file as it is now, for reading several keys.
    ProfileSnapshot Read() const;

    // Sets `key` in `section` to `value`, creating the file and the section when missing
    // and keeping every other line, comment and the order of keys. The file is replaced
    // as a whole (a new file renamed over the old one), so it is never left half written.
    // False when the file cannot be written (the system's reason in `error`) or a name or
    // the value would break the file's line structure (a line break, a key holding "=",
    // a section holding "]"; std::errc::invalid_argument).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                     std::error_code* error = nullptr) const;

private:
    std::filesystem::path path_;
};

}  // namespace platform::profile
