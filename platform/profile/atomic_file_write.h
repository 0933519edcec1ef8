#pragma once
// Replacing a file's content so that a crash, a power loss or a full disk leaves either the
// old or the new content, never a mix: the content goes to a new file of a name of its own
// in the same folder, is flushed to the disk, renamed over the old file, and the folder is
// flushed too.
//
// The new file is named "<name>.tmp-<process>-<n>" and is locked (flock) by its writer
// until it has been renamed. One that a killed writer left behind is not locked any more:
// the next write of the same file removes it.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform::profile {

// False when the new content could not be written in full or not be put in place, with the
// system's reason in `error`; the old file is unchanged then. An existing file keeps its
// permission bits.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                         std::error_code* error = nullptr);

}  // namespace platform::profile
