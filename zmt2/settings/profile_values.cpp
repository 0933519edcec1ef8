/*
 * Converts settings text to flags and integers and back.
 */
#include "zmt2/settings/profile_values.h"

#include <charconv>
#include <string>

namespace zmt2 {

bool ParseFlag(std::string_view text) {
    return !text.empty() && text.front() == 'Y';
}

std::optional<int> ParseInteger(std::string_view text) {
    // from_chars does not take a leading '+', so one is dropped unless a '-' follows: "+7" gives
    // 7, while "+-1" and a lone "+" are left as they are and fail.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and fit in int: "12a", "1.5", "0x10" and "99999999999" all
    // give nullopt.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool ReadFlag(const platform::profile::ProfileReader& ini, std::string_view section,
              std::string_view key, bool default_value) {
    // The default is passed as "Y" or "N" text, so a missing key parses back to default_value.
    return ParseFlag(ini.GetString(section, key, default_value ? "Y" : "N"));
}

int ReadInteger(const platform::profile::ProfileReader& ini, std::string_view section,
                std::string_view key, int default_value) {
    // A missing key yields "", which does not parse, so default_value is used.
    return ParseInteger(ini.GetString(section, key, "")).value_or(default_value);
}

bool WriteInteger(const platform::profile::ProfileFile& ini, std::string_view section,
                  std::string_view key, int value) {
    return ini.WriteString(section, key, std::to_string(value));
}

}  // namespace zmt2
