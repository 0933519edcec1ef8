#pragma once
// How ZMT2 reads and writes the values of its settings file: every value is read as text
// into the program's 10-character buffer; flags are true only when the text starts with
// an upper-case "Y" and are written as "Y" or "N" (by the settings dialog); numbers are decimal
// integer text, and anything else counts as missing.
#include <optional>
#include <string_view>

#include "platform/profile/profile_file.h"
#include "platform/profile/profile_reader.h"

namespace zmt2 {

bool ParseFlag(std::string_view text);
// An optional sign and decimal digits, nothing else, within the range of int.
std::optional<int> ParseInteger(std::string_view text);

bool ReadFlag(const platform::profile::ProfileReader& ini, std::string_view section,
              std::string_view key, bool default_value);
// `default_value` when the key is missing or its value is not a whole number.
int ReadInteger(const platform::profile::ProfileReader& ini, std::string_view section,
                std::string_view key, int default_value);

bool WriteInteger(const platform::profile::ProfileFile& ini, std::string_view section,
                  std::string_view key, int value);

}  // namespace zmt2
