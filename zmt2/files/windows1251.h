#pragma once
// The single-byte Cyrillic code page of mission files and clipboard texts, converted
// with the C library's iconv, whatever the system locale.
#include <optional>
#include <string>
#include <string_view>

namespace zmt2::files {

// UTF-8 to Windows-1251; a character the code page lacks (or a malformed sequence)
// becomes "?".
std::string ToWindows1251(std::string_view utf8);

// Windows-1251 to UTF-8; nullopt when the text holds the one byte the code page leaves
// undefined (0x98).
std::optional<std::string> FromWindows1251(std::string_view cp1251);

}  // namespace zmt2::files
