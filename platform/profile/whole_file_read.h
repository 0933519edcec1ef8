#pragma once
// Reading a whole file, with the system's reason when that fails.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform::profile {

// The file's bytes; nothing with the reason in `error` when it does not exist
// (std::errc::no_such_file_or_directory), is a folder (std::errc::is_a_directory) or
// cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& error);

}  // namespace platform::profile
