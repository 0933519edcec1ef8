#pragma once
// Putting a text on the system clipboard as the program's copies do: Unicode text, and the
// same text as Windows-1251 bytes under "text/plain;charset=windows-1251" for programs
// that take the program's old ANSI text.
#include <string>

namespace zmt2::files {

inline constexpr const char* kWindows1251TextType = "text/plain;charset=windows-1251";

// `utf8`: the text with its CR LF line ends.
void PutTextOnClipboard(const std::string& utf8);

}  // namespace zmt2::files
