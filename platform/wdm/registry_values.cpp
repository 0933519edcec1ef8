/*
 * Converts between the kernel's registry surface and the store. Kernel paths become store paths,
 * store statuses become NTSTATUS codes, and store values (a 32-bit number or a UTF-8 string)
 * become typed byte buffers and back again. These helpers keep no state. A caller resolves a path
 * with StorePath, talks to the store, then maps the status and data with the others.
 * FillValueInformation is the last step of a read: it lays typed data out as one of the three
 * KEY_VALUE_*_INFORMATION records.
 */
#include "platform/wdm/registry_values.h"

#include <cstddef>
#include <cstring>

#include "platform/wdm/wide_text.h"

namespace platform::wdm {

// Splits on backslashes and drops empty pieces, so doubled, leading and trailing separators
// vanish: "\Registry\machine\\A\" gives Registry, machine, A and then "HKLM\A". Only the first two
// parts compare without case (ASCII). The later parts are kept as written.
std::optional<std::string> StorePath(std::u16string_view kernel_path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= lets the piece after the last backslash be taken. When start equals size, nothing is
    // added and start moves past the end.
    while (start <= kernel_path.size()) {
        std::size_t end = kernel_path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = kernel_path.size();
        if (end > start) parts.push_back(Utf16ToUtf8(kernel_path.substr(start, end - start)));
        start = end + 1;
    }
    // "\Registry" alone, or "\Foo\Machine", yields nothing.
    if (parts.size() < 2 || AsciiLower(parts[0]) != "registry") return std::nullopt;
    std::string path;
    const std::string hive = AsciiLower(parts[1]);
    if (hive == "machine") {
        path = "HKLM";
    } else if (hive == "user") {
        path = "HKU";
    } else {
        return std::nullopt;
    }
    // "\Registry\Machine" with nothing after it maps to plain "HKLM".
    for (std::size_t i = 2; i < parts.size(); ++i) path += "\\" + parts[i];
    return path;
}

// StoreError, and any status the switch does not list, both fall through to
// STATUS_REGISTRY_IO_FAILED.
NTSTATUS FromStoreStatus(registry::Status status) {
    switch (status) {
        case registry::Status::Ok:
            return STATUS_SUCCESS;
        case registry::Status::NotFound:
            return STATUS_OBJECT_NAME_NOT_FOUND;
        case registry::Status::TypeMismatch:
            return STATUS_OBJECT_TYPE_MISMATCH;
        case registry::Status::StoreError:
            break;
    }
    return STATUS_REGISTRY_IO_FAILED;
}

// A number becomes REG_DWORD, stored as 4 bytes in host byte order. Any other value becomes
// REG_SZ, so a value written as REG_EXPAND_SZ reads back as REG_SZ.
TypedData ToTypedData(const registry::Value& value) {
    TypedData data;
    if (const auto* dword = std::get_if<std::uint32_t>(&value)) {
        data.type = REG_DWORD;
        data.bytes.resize(sizeof(ULONG));
        std::memcpy(data.bytes.data(), dword, sizeof(ULONG));
    } else {
        data.type = REG_SZ;
        const std::u16string text = Utf8ToUtf16(std::get<std::string>(value));
        // The terminator is counted in the size: "ab" gives 3 WCHARs, which is 6 bytes. c_str
        // supplies that trailing zero for the copy.
        data.bytes.resize((text.size() + 1) * sizeof(WCHAR));
        std::memcpy(data.bytes.data(), text.c_str(), data.bytes.size());
    }
    return data;
}

NTSTATUS FromTypedData(ULONG type, const void* data, ULONG size, registry::Value* value) {
    if (type == REG_DWORD) {
        // A DWORD must be exactly 4 bytes; 2 or 8 bytes is an invalid parameter.
        if (size != sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
        std::uint32_t dword;
        std::memcpy(&dword, data, sizeof dword);
        *value = dword;
        return STATUS_SUCCESS;
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // An odd trailing byte is dropped by the division. Size 0 gives an empty string.
        std::u16string text(size / sizeof(WCHAR), u'\0');
        if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(WCHAR));
        // The text is cut at the first zero: 10 bytes holding "ab\0cd" are stored as "ab".
        text.resize(std::u16string_view(text.c_str()).size());
        *value = Utf16ToUtf8(text);
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

// fixed is the header up to the variable part, and total is the size of the whole record.
// result_length gets total even when the buffer is too small, so a caller can size its retry.
NTSTATUS FillValueInformation(KEY_VALUE_INFORMATION_CLASS info_class, std::string_view name,
                              const TypedData& data, PVOID information, ULONG length,
                              PULONG result_length) {
    const std::u16string wide_name = Utf8ToUtf16(name);
    const ULONG name_bytes = static_cast<ULONG>(wide_name.size() * sizeof(WCHAR));
    const ULONG data_bytes = static_cast<ULONG>(data.bytes.size());
    auto* out = static_cast<UCHAR*>(information);
    ULONG fixed = 0;
    ULONG total = 0;
    ULONG data_offset = 0;
    switch (info_class) {
        case KeyValueBasicInformation:
            fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
            total = fixed + name_bytes;
            break;
        case KeyValueFullInformation:
            fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
            // The data starts at a 4-byte boundary after the name. The header is 20 bytes; name
            // "ab" (4 bytes) puts the data at 24, and name "abc" (6 bytes) gives 26, rounded up to
            // 28.
            data_offset = (fixed + name_bytes + 3) & ~3u;
            total = data_offset + data_bytes;
            break;
        case KeyValuePartialInformation:
            fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
            total = fixed + data_bytes;
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    if (result_length != nullptr) *result_length = total;
    // Below the header nothing is written, not even the type.
    if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
    // The records are filled through memcpy: the caller's buffer need not be aligned.
    auto put = [&](std::size_t offset, ULONG value) {
        std::memcpy(out + offset, &value, sizeof value);
    };
    // The header is written whenever it fits, before the whole-record check, so a
    // STATUS_BUFFER_OVERFLOW answer still carries the type and lengths.
    switch (info_class) {
        case KeyValueBasicInformation:
            put(offsetof(KEY_VALUE_BASIC_INFORMATION, TitleIndex), 0);
            put(offsetof(KEY_VALUE_BASIC_INFORMATION, Type), data.type);
            put(offsetof(KEY_VALUE_BASIC_INFORMATION, NameLength), name_bytes);
            break;
        case KeyValueFullInformation:
            put(offsetof(KEY_VALUE_FULL_INFORMATION, TitleIndex), 0);
            put(offsetof(KEY_VALUE_FULL_INFORMATION, Type), data.type);
            put(offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset), data_offset);
            put(offsetof(KEY_VALUE_FULL_INFORMATION, DataLength), data_bytes);
            put(offsetof(KEY_VALUE_FULL_INFORMATION, NameLength), name_bytes);
            break;
        // Only the partial class reaches this branch; unknown classes already returned above.
        default:
            put(offsetof(KEY_VALUE_PARTIAL_INFORMATION, TitleIndex), 0);
            put(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Type), data.type);
            put(offsetof(KEY_VALUE_PARTIAL_INFORMATION, DataLength), data_bytes);
            break;
    }
    if (length < total) return STATUS_BUFFER_OVERFLOW;
    // The name is copied without a terminator; NameLength counts only its bytes. In the full
    // record, any padding before the data is left untouched.
    if (info_class != KeyValuePartialInformation && name_bytes > 0) {
        std::memcpy(out + fixed, wide_name.data(), name_bytes);
    }
    if (info_class == KeyValueFullInformation && data_bytes > 0) {
        std::memcpy(out + data_offset, data.bytes.data(), data_bytes);
    }
    if (info_class == KeyValuePartialInformation && data_bytes > 0) {
        std::memcpy(out + fixed, data.bytes.data(), data_bytes);
    }
    return STATUS_SUCCESS;
}

}  // namespace platform::wdm
