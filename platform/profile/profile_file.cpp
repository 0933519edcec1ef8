/*
 * Reads and writes single keys of the settings file at one path, holding nothing between calls.
 * Every read takes a fresh ProfileSnapshot of the whole file. A write first checks the names and
 * value, then takes the file's lock. While it holds that lock it reads the current text, applies
 * the one-key change and replaces the file, so the text it changes is the text it replaces.
 */
#include "platform/profile/profile_file.h"

#include <optional>
#include <utility>

#include "platform/profile/atomic_file_write.h"
#include "platform/profile/file_lock.h"
#include "platform/profile/profile_edit.h"
#include "platform/profile/whole_file_read.h"

namespace platform::profile {
namespace {

// The whole file; empty when it does not exist; nothing when it cannot be read.
std::optional<std::string> ReadExisting(const std::filesystem::path& path, std::error_code& error) {
    std::optional<std::string> content = ReadWholeFile(path, error);
    // A missing file counts as empty, so the first write creates it. Any other failure, such as a
    // folder at the path, keeps its error and returns nothing.
    if (error == std::errc::no_such_file_or_directory) {
        error.clear();
        return std::string();
    }
    return content;
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view default_value, std::size_t buffer_size) const {
    // One whole reading per call, so a batch of keys read this way reads the file once per key.
    return Read().GetString(section, key, default_value, buffer_size);
}

ProfileSnapshot ProfileFile::Read() const {
    return ProfileSnapshot::Read(path_);
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value, std::error_code* error) const {
    std::error_code failure;
    // Applying the change to empty content checks the section, key and value alone. Input rejected
    // here never touches the lock or the file.
    if (!WithProfileKey("", section, key, value)) {
        failure = std::make_error_code(std::errc::invalid_argument);
    } else if (const auto lock = FileLock::Take(path_, FileLock::Wait::Yes, failure)) {
        // Never replace a file that could not be read.
        if (const std::optional<std::string> content = ReadExisting(path_, failure)) {
            // The lock is held from before the reading above until after this replacement, so no
            // other writer's key can be lost in between.
            WriteFileAtomically(path_, *WithProfileKey(*content, section, key, value), &failure);
        }
    }
    // `error` may be null; the result is true exactly when no step recorded a failure.
    if (error) *error = failure;
    return !failure;
}

}  // namespace platform::profile
