#pragma once
// Reading values of a private-profile settings file (see profile_file.h): from the file as
// it is at the call (ProfileFile), or from one reading of it for a batch of keys
// (ProfileSnapshot).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::profile {

class ProfileReader {
public:
    // The programs read every value into a buffer of this many characters, the last of
    // which is the terminator: at most 9 characters of a value are significant.
    static constexpr std::size_t kValueBufferSize = 10;

    virtual ~ProfileReader() = default;

    // The value of `key` in `section`, or `default_value` when the file, the section or
    // the key is missing (an empty value is a value). Either is cut to `buffer_size` - 1
    // characters.
    virtual std::string GetString(std::string_view section, std::string_view key,
                                  std::string_view default_value,
                                  std::size_t buffer_size = kValueBufferSize) const = 0;
};

}  // namespace platform::profile
