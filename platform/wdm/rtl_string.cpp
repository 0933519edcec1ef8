// Counted-string helpers.
#include "platform/wdm/rtl_string.h"

#include <algorithm>
#include <string>

#include "platform/wdm/ex.h"
#include "platform/wdm/wide_text.h"

namespace {

// The largest even USHORT, so a byte count of whole WCHARs always fits.
constexpr USHORT kMaxBytes = 0xFFFE;

}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source) {
    const std::size_t bytes = platform::wdm::ViewOf(source).size() * sizeof(WCHAR);
    target->Buffer = const_cast<PWSTR>(source);
    // The cap leaves room for the terminator inside MaximumLength: the longest result is Length
    // 0xFFFC with MaximumLength 0xFFFE.
    target->Length = static_cast<USHORT>(std::min<std::size_t>(bytes, kMaxBytes - sizeof(WCHAR)));
    target->MaximumLength =
        source == nullptr ? 0 : static_cast<USHORT>(target->Length + sizeof(WCHAR));
}

void RtlInitAnsiString(PANSI_STRING target, PCSTR source) {
    const std::size_t bytes = source == nullptr ? 0 : std::char_traits<char>::length(source);
    target->Buffer = const_cast<PCHAR>(source);
    // Byte strings are capped at 0xFFFD, so with the terminator MaximumLength stays at most
    // 0xFFFE.
    target->Length = static_cast<USHORT>(std::min<std::size_t>(bytes, kMaxBytes - 1));
    target->MaximumLength = source == nullptr ? 0 : static_cast<USHORT>(target->Length + 1);
}

void RtlFreeUnicodeString(PUNICODE_STRING string) {
    // After a free the buffer is nulled, so calling this again on the same string frees nothing
    // more.
    if (string->Buffer != nullptr) ExFreePool(string->Buffer);
    string->Buffer = nullptr;
    string->Length = string->MaximumLength = 0;
}
