#pragma once
// Text conversions between the kernel's UTF-16 strings and the host's UTF-8 ones.
#include <string>
#include <string_view>

#include "platform/wdm/nt_types.h"

namespace platform::wdm {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// The text of a counted string (empty for null).
std::u16string_view ViewOf(const UNICODE_STRING* text);
// The text of a zero-terminated string (empty for null).
std::u16string_view ViewOf(const WCHAR* text);
std::string AsciiLower(std::string_view text);

}  // namespace platform::wdm
