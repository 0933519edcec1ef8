#pragma once
// Replacing a file's content so that a crash or a full disk leaves either the old or the
// new content, never a mix: the content goes to a new file in the same folder, is flushed
// to the disk and then renamed over the old file.
#include <filesystem>
#include <string_view>

namespace platform::profile {

// False when the new content could not be written in full or not be put in place; the
// old file is unchanged then. An existing file keeps its permission bits.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

}  // namespace platform::profile
