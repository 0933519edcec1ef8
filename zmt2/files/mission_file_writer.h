#pragma once
// Writing a mission as the bytes of a mission file (.zmt): Windows-1251 text, every line
// ending with CR LF. In this order: the type line (DS1922L, DS1922T or DS1923; none for a
// type-0 logger), the two comment lines (each only when its edit holds something other
// than the untouched "Комментарий"), then one line per sample with the fields date
// ("05 янв 2017"), time ("09:05"), temperature ("23,5"; "23,50" for a DS1923) and, for a
// DS1923, humidity ("45,60"), separated by one TAB.
#include <cstdint>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// The text of the upper comment edit that means no comment at all.
inline constexpr const char* kNoComment = "Комментарий";

// `comment1` and `comment2` are the comment edits' texts (UTF-8) as they are. A comment
// is written trimmed, with line breaks and other control characters as blanks, and cut
// to the length the reader accepts.
std::string MissionFileBytes(ChipKind kind, const std::string& comment1,
                             const std::string& comment2, const MissionData& mission);

}  // namespace zmt2::files
