#pragma once
// A settings file as it was when it was read once: a batch of keys is looked up in that
// one reading, without reading or splitting the file again per key.
#include <filesystem>
#include <string>

#include "platform/profile/profile_reader.h"

namespace platform::profile {

class ProfileSnapshot final : public ProfileReader {
public:
    // Reads `path`; a file that does not exist or cannot be read has no values.
    static ProfileSnapshot Read(const std::filesystem::path& path);
    // The values of `content`, the text of a settings file.
    explicit ProfileSnapshot(std::string content);

    using ProfileReader::kValueBufferSize;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view default_value,
                          std::size_t buffer_size = kValueBufferSize) const override;

private:
    std::string content_;
};

}  // namespace platform::profile
