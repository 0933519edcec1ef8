#pragma once
// The change a key's write makes to the text of a settings file (see profile_file.h).
#include <optional>
#include <string>
#include <string_view>

namespace platform::profile {

// `content` with `key` of `section` set to `value`: the key's line replaced, or added at
// the end of the first section of that name, or the section added at the end. Names are
// trimmed of blanks; nothing when a name or the value would break the file's line
// structure (a line break, a key holding "=" or starting with ";" or "[", a section
// holding "]", an empty name).
std::optional<std::string> WithProfileKey(std::string_view content, std::string_view section,
                                          std::string_view key, std::string_view value);

}  // namespace platform::profile
