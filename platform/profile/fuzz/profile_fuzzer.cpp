// libFuzzer entry: a settings file as other programs and people may leave it, and a key
// written into it. The input is a section name, a key name and a value, each ended by a
// NUL byte, followed by the file's text. Reading must keep to the value buffer; a write
// must make the value readable under its key.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile/profile_edit.h"
#include "platform/profile/profile_lines.h"
#include "platform/profile/profile_snapshot.h"

namespace {

// The text up to the next NUL byte (all of it without one); `rest` moves past the NUL.
std::string_view Field(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view section = Field(rest);
    const std::string_view key = Field(rest);
    const std::string_view value = Field(rest);
    const std::string content(rest);

    using platform::profile::ProfileSnapshot;
    const ProfileSnapshot before(content);
    for (const std::size_t buffer : {std::size_t{0}, std::size_t{1},
                                     ProfileSnapshot::kValueBufferSize, std::size_t{4096}}) {
        const std::string read = before.GetString(section, key, value, buffer);
        if (read.size() + 1 > std::max<std::size_t>(buffer, 1)) std::abort();
    }

    const auto written = platform::profile::WithProfileKey(content, section, key, value);
    if (!written) return 0;
    using platform::profile::TrimBlanks;
    const ProfileSnapshot after(*written);
    const std::string expected(TrimBlanks(value));
    if (after.GetString(TrimBlanks(section), TrimBlanks(key), "", expected.size() + 1) !=
        expected) {
        std::abort();
    }
    return 0;
}
