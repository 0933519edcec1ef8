// Registry access: COM name reservation and the value routines.
#include "usbqsd/registry.h"

#include "usbqsd/genutils.h"

namespace usbqsd {

namespace {

// COM numbers run from 1 to 99, and the used arrays are indexed by the number itself, so they hold
// 100 entries and entry 0 is never set.
constexpr ULONG kHighestComNumber = 99;

// "COMn" in ASCII, zero-terminated.
void ComCandidate(ULONG n, char (&candidate)[6]) {
    candidate[0] = 'C';
    candidate[1] = 'O';
    candidate[2] = 'M';
    ULONG at = 3;
    // A number of 10 or more takes two digits: 12 gives "COM12" and its terminator, six chars in
    // all, which is the buffer's full size since n never exceeds 99.
    if (n >= 10) candidate[at++] = static_cast<char>('0' + n / 10);
    candidate[at++] = static_cast<char>('0' + n % 10);
    candidate[at] = '\0';
}

// Marks in `used` every COMn whose name the REG_SZ `information` starts with. The data is
// compared only as far as it reaches: it need not carry its terminator.
void MarkNamesInValue(const KEY_VALUE_FULL_INFORMATION* information, ULONG record_size,
                      BOOLEAN (&used)[kHighestComNumber + 1]) {
    if (information->Type != REG_SZ) return;
    // The check compares DataLength against what is left after DataOffset instead of adding the
    // two, so large field values cannot wrap past the record's size.
    if (information->DataOffset > record_size ||
        information->DataLength > record_size - information->DataOffset) {
        return;
    }
    const ULONG units = information->DataLength / sizeof(WCHAR);
    WCHAR text[8] = {};
    const auto* data = reinterpret_cast<const UCHAR*>(information) + information->DataOffset;
    // At most 7 units are copied, so text[7] stays zero. A shorter value leaves zeros after its
    // data, so the comparison never reads past what was set.
    const ULONG copied = units < 7 ? units : 7;
    RtlCopyMemory(text, data, copied * sizeof(WCHAR));
    for (ULONG i = 1; i <= kHighestComNumber; ++i) {
        char candidate[6];
        ComCandidate(i, candidate);
        const ULONG length = i < 10 ? 4 : 5;
        // Matching is by prefix of length 4 or 5: a value "COM12" marks both COM1 and COM12.
        if (CmpWcharChar(text, candidate, length) == 0) used[i] = TRUE;
    }
}

// Enumerates the serial device map and marks the names in use.
void CollectUsedNames(BOOLEAN (&used)[kHighestComNumber + 1]) {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, kSerialMapKey);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key = nullptr;
    // If the map cannot be opened, nothing is marked and the caller picks COM1.
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_QUERY_VALUE | KEY_SET_VALUE, &attributes))) return;
    for (ULONG index = 0;; ++index) {
        ULONG needed = 0;
        NTSTATUS status =
            ZwEnumerateValueKey(key, index, KeyValueFullInformation, nullptr, 0, &needed);
        // The zero-sized first query only reports the size needed. Any other status, such as the
        // end of the values, ends the enumeration.
        if (status != STATUS_BUFFER_TOO_SMALL && status != STATUS_BUFFER_OVERFLOW) break;
        auto* information = static_cast<PKEY_VALUE_FULL_INFORMATION>(
            ExAllocatePoolWithTag(PagedPool, needed, kPoolTag));
        if (information == nullptr) break;
        status =
            ZwEnumerateValueKey(key, index, KeyValueFullInformation, information, needed, &needed);
        if (NT_SUCCESS(status)) MarkNamesInValue(information, needed, used);
        ExFreePool(information);
        // A failed second query stops the scan, so any values after it stay unmarked.
        if (!NT_SUCCESS(status)) break;
    }
    ZwClose(key);
}

}  // namespace

BOOLEAN ObtainFreeComPortName(WCHAR (&name)[kPortNameUnits]) {
    BOOLEAN used[kHighestComNumber + 1] = {};
    CollectUsedNames(used);
    ULONG free_number = 0;
    // The loop stops at the first unmarked number, so the lowest free one is taken.
    for (ULONG i = 1; i <= kHighestComNumber && free_number == 0; ++i) {
        if (!used[i]) free_number = i;
    }
    if (free_number == 0) return FALSE;

    name[0] = u'C';
    name[1] = u'O';
    name[2] = u'M';
    // For 7 the name is "COM7" with its terminator in name[4]. For 23 it is "COM23" with the
    // terminator in name[5]. Both fit the 7-unit buffer.
    const ULONG digits = free_number < 10 ? 1 : 2;
    NumToDecStr(name + 3, free_number, digits);
    name[3 + digits] = 0;
    VQ_TRACE("Reserving Free PortName: %ws\n", name);
    // The reservation's value name and its data are both the new port name.
    return SetRegistryString(kSerialMapKey, name, name);
}

namespace {

struct StringTarget {
    PWSTR buffer;
    ULONG capacity;  // units, with the terminator
};

// Takes a REG_SZ value into the target when its text and terminator fit.
NTSTATUS TakeString(PWSTR /*name*/, ULONG type, PVOID data, ULONG length, PVOID /*context*/,
                    PVOID entry_context) {
    auto* target = static_cast<StringTarget*>(entry_context);
    if (type != REG_SZ) return STATUS_OBJECT_TYPE_MISMATCH;
    const auto* text = static_cast<const WCHAR*>(data);
    ULONG units = 0;
    while (units < length / sizeof(WCHAR) && text[units] != 0) ++units;
    // The capacity includes the terminator. With a placeholder "COM000" the capacity is 7, so
    // "COM12" (5 units plus 1) fits and a value of 7 or more units is refused.
    if (units + 1 > target->capacity) return STATUS_BUFFER_TOO_SMALL;
    RtlCopyMemory(target->buffer, text, units * sizeof(WCHAR));
    target->buffer[units] = 0;
    return STATUS_SUCCESS;
}

}  // namespace

BOOLEAN GetRegistryString(PCWSTR path, PCWSTR value_name, PWSTR buffer) {
    // The capacity comes from the placeholder string's current length, so the buffer must hold a
    // zero-terminated string on entry.
    StringTarget target = {buffer, WideLength(buffer) + 1};
    RTL_QUERY_REGISTRY_TABLE table[2] = {};
    table[0].QueryRoutine = TakeString;
    // Because the value is marked required, a missing value, a type mismatch or an oversized
    // string makes the whole query fail.
    table[0].Flags = RTL_QUERY_REGISTRY_REQUIRED;
    table[0].Name = const_cast<PWSTR>(value_name);
    table[0].EntryContext = &target;
    table[0].DefaultType = REG_NONE;

    VQ_TRACE("GetRegistryString() path= %ws\n", path);
    const NTSTATUS status =
        RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, path, table, nullptr, nullptr);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR GetRegistryString() FAILED. NtStatus=x%X\n", status);
        return FALSE;
    }
    return TRUE;
}

BOOLEAN SetRegistryString(PCWSTR path, PCWSTR value_name, PCWSTR text) {
    VQ_TRACE("SetRegistryString() path= %ws; value %ws\n", path, text);
    // The byte count includes the terminator, which the registry stores as part of the string.
    const ULONG bytes = (WideLength(text) + 1) * sizeof(WCHAR);
    const NTSTATUS status = RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, path, value_name, REG_SZ,
                                                  const_cast<PWSTR>(text), bytes);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR SetRegistryString() FAILED. NtStatus=x%X\n", status);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The first (up to) four bytes of the output, for the traces.
ULONG TraceValue(const void* data, ULONG data_size) {
    ULONG value = 0;
    // At most data_size bytes are copied, so an output shorter than four bytes is not read past
    // its end.
    RtlCopyMemory(&value, data, data_size < sizeof(value) ? data_size : sizeof(value));
    return value;
}

}  // namespace

NTSTATUS MyGetRegistryKeyValue(HANDLE key, PCWSTR value_name, ULONG name_size, PVOID data,
                               ULONG data_size) {
    VQ_TRACE("SERIAL: Enter MyGetRegistryKeyValue");
    // The buffer is sized for the fixed header, the name and the expected data. A larger value
    // makes the query fail, and that failure status is what the caller gets.
    const ULONG length = name_size + data_size + sizeof(KEY_VALUE_FULL_INFORMATION);
    auto* information = static_cast<PKEY_VALUE_FULL_INFORMATION>(
        ExAllocatePoolWithTag(PagedPool, length, kPoolTag));
    if (information == nullptr) return STATUS_INSUFFICIENT_RESOURCES;

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, value_name);
    ULONG result_length = 0;
    const NTSTATUS status =
        ZwQueryValueKey(key, &name, KeyValueFullInformation, information, length, &result_length);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("MyGetRegistryKeyValue: ZwQueryValueKey FAILED");
        VQ_TRACE("MyGetRegistryKeyValue:F KeyName : %S, KeyValue : 0x%X ", value_name,
                 TraceValue(data, data_size));
    } else if (information->DataLength <= data_size && information->DataOffset <= length &&
               information->DataLength <= length - information->DataOffset) {
        RtlCopyMemory(data, reinterpret_cast<PUCHAR>(information) + information->DataOffset,
                      information->DataLength);
        VQ_TRACE("MyGetRegistryKeyValue:S KeyName : %S, KeyValue : 0x%X ", value_name,
                 TraceValue(data, data_size));
    }
    ExFreePool(information);
    return status;
}

BOOLEAN VqUsb_GetRegistryDword(PCWSTR path, PCWSTR value_name, PULONG value) {
    VQ_TRACE("Enter VqUsb_GetRegistryDword() RegPath = %ws\n   ValueName =%ws\n", path, value_name);
    RTL_QUERY_REGISTRY_TABLE table[2] = {};
    // The value is read directly into `value`, and the default data is `value` itself. A missing
    // value therefore rewrites its current content, and the optional flag turns a missing key into
    // success.
    table[0].Flags = RTL_QUERY_REGISTRY_DIRECT;
    table[0].Name = const_cast<PWSTR>(value_name);
    table[0].EntryContext = value;
    table[0].DefaultType = REG_DWORD;
    table[0].DefaultData = value;
    table[0].DefaultLength = sizeof(ULONG);

    VQ_TRACE("VqUsb_GetRegistryDword() path= %ws\n", path);
    const NTSTATUS status = RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE | RTL_REGISTRY_OPTIONAL,
                                                   path, table, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        VQ_TRACE("Exit VqUsb_GetRegistryDWord() SUCCESS, value = decimal %d 0x%x\n", *value,
                 *value);
        return TRUE;
    }
    if (status == STATUS_INVALID_PARAMETER) {
        VQ_ERROR("VqUsb_GetRegistryDWord() STATUS_INVALID_PARAMETER\n");
    } else if (status == STATUS_OBJECT_NAME_NOT_FOUND) {
        // Only these two failures are traced. Any other failure returns FALSE silently.
        VQ_ERROR("BulkUsb_GetRegistryDWord() STATUS_OBJECT_NAME_NOT_FOUND\n");
    }
    return FALSE;
}

}  // namespace usbqsd
