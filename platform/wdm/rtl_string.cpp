// Counted-string helpers.
#include "platform/wdm/rtl_string.h"

#include <algorithm>
#include <string>

#include "platform/wdm/ex.h"
#include "platform/wdm/wide_text.h"

namespace {

constexpr USHORT kMaxBytes = 0xFFFE;

WCHAR FoldAscii(WCHAR c) {
    return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

NTSTATUS Append(PUNICODE_STRING destination, std::u16string_view source) {
    const std::size_t bytes = source.size() * sizeof(WCHAR);
    if (destination->Length + bytes > destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
    std::copy(source.begin(), source.end(),
              destination->Buffer + destination->Length / sizeof(WCHAR));
    destination->Length = static_cast<USHORT>(destination->Length + bytes);
    if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength) {
        destination->Buffer[destination->Length / sizeof(WCHAR)] = 0;
    }
    return STATUS_SUCCESS;
}

}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source) {
    const std::size_t bytes = platform::wdm::ViewOf(source).size() * sizeof(WCHAR);
    target->Buffer = const_cast<PWSTR>(source);
    target->Length = static_cast<USHORT>(std::min<std::size_t>(bytes, kMaxBytes - sizeof(WCHAR)));
    target->MaximumLength =
        source == nullptr ? 0 : static_cast<USHORT>(target->Length + sizeof(WCHAR));
}

void RtlInitAnsiString(PANSI_STRING target, PCSTR source) {
    const std::size_t bytes = source == nullptr ? 0 : std::char_traits<char>::length(source);
    target->Buffer = const_cast<PCHAR>(source);
    target->Length = static_cast<USHORT>(std::min<std::size_t>(bytes, kMaxBytes - 1));
    target->MaximumLength = source == nullptr ? 0 : static_cast<USHORT>(target->Length + 1);
}

void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
    destination->Length = 0;
    const std::u16string_view text = platform::wdm::ViewOf(source);
    const std::size_t room = destination->MaximumLength / sizeof(WCHAR);
    Append(destination, text.substr(0, std::min(text.size(), room)));
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source) {
    return Append(destination, platform::wdm::ViewOf(source));
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source) {
    return Append(destination, platform::wdm::ViewOf(source));
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN case_insensitive) {
    const std::u16string_view x = platform::wdm::ViewOf(a);
    const std::u16string_view y = platform::wdm::ViewOf(b);
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
        const WCHAR cx = case_insensitive ? FoldAscii(x[i]) : x[i];
        const WCHAR cy = case_insensitive ? FoldAscii(y[i]) : y[i];
        if (cx != cy) return static_cast<LONG>(cx) - static_cast<LONG>(cy);
    }
    return static_cast<LONG>(x.size()) - static_cast<LONG>(y.size());
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN case_insensitive) {
    return RtlCompareUnicodeString(a, b, case_insensitive) == 0 ? TRUE : FALSE;
}

NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING string) {
    if (base == 0) base = 10;
    if (base != 2 && base != 8 && base != 10 && base != 16) return STATUS_INVALID_PARAMETER;
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u"0123456789ABCDEF"[value % base]));
        value /= base;
    } while (value != 0);
    if ((digits.size() + 1) * sizeof(WCHAR) > string->MaximumLength) return STATUS_BUFFER_OVERFLOW;
    string->Length = 0;
    return Append(string, digits);
}

void RtlFreeUnicodeString(PUNICODE_STRING string) {
    if (string->Buffer != nullptr) ExFreePool(string->Buffer);
    string->Buffer = nullptr;
    string->Length = string->MaximumLength = 0;
}
