// Run-time library registry routines: table-driven queries and single-value writes.
#include <cstring>
#include <string>

#include "platform/wdm/ex.h"
#include "platform/wdm/handle_table.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/registry.h"
#include "platform/wdm/registry_values.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/wide_text.h"

namespace {

using platform::wdm::Kernel;
using platform::wdm::TypedData;

// With RTL_REGISTRY_HANDLE, path actually holds a handle. The store path recorded for that handle
// is used as is, and no base or OPTIONAL bit applies.
NTSTATUS ResolvePath(ULONG relative_to, PCWSTR path, std::string* key) {
    if ((relative_to & RTL_REGISTRY_HANDLE) != 0) {
        const auto opened = Kernel::Current().Handles().Find(const_cast<PWSTR>(path));
        if (!opened) return STATUS_INVALID_HANDLE;
        *key = opened->path;
        return STATUS_SUCCESS;
    }
    std::u16string full;
    // OPTIONAL is masked off, so SERVICES | OPTIONAL still picks the Services base. Any other
    // extra bit is an invalid parameter.
    switch (relative_to & ~RTL_REGISTRY_OPTIONAL) {
        case RTL_REGISTRY_ABSOLUTE:
            break;
        case RTL_REGISTRY_SERVICES:
            full = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services";
            break;
        case RTL_REGISTRY_CONTROL:
            full = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control";
            break;
        case RTL_REGISTRY_WINDOWS_NT:
            full = u"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion";
            break;
        case RTL_REGISTRY_DEVICEMAP:
            full = u"\\Registry\\Machine\\Hardware\\DeviceMap";
            break;
        case RTL_REGISTRY_USER:
            full = u"\\Registry\\User\\.Default";
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    const std::u16string_view tail = platform::wdm::ViewOf(path);
    // A separator is added only when both sides are non-empty. SERVICES with "MyDrv" gives
    // "...\Services\MyDrv"; an empty path names the base key itself, and ABSOLUTE takes the path
    // unchanged.
    if (!full.empty() && !tail.empty()) full += u"\\";
    full += tail;
    const auto store_path = platform::wdm::StorePath(full);
    // Any path outside \Registry\Machine or \Registry\User fails here.
    if (!store_path) return STATUS_OBJECT_PATH_SYNTAX_BAD;
    *key = *store_path;
    return STATUS_SUCCESS;
}

NTSTATUS DeliverDirect(const RTL_QUERY_REGISTRY_TABLE& entry, const TypedData& data) {
    const ULONG bytes = static_cast<ULONG>(data.bytes.size());
    if (data.type == REG_SZ || data.type == REG_EXPAND_SZ) {
        auto* text = static_cast<PUNICODE_STRING>(entry.EntryContext);
        // With no buffer, exactly the data's bytes (terminator included) are taken from paged
        // pool. The caller then owns them and frees them with RtlFreeUnicodeString.
        if (text->Buffer == nullptr) {
            text->Buffer =
                static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes, PoolTag("Rtl ")));
            if (text->Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
            text->MaximumLength = static_cast<USHORT>(bytes);
        } else if (bytes > text->MaximumLength) {
            return STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(text->Buffer, data.bytes.data(), bytes);
        // Length leaves out the terminator: 8 bytes give Length 6, and empty data gives 0.
        text->Length = static_cast<USHORT>(bytes >= sizeof(WCHAR) ? bytes - sizeof(WCHAR) : 0);
        return STATUS_SUCCESS;
    }
    // Non-string data is copied raw into EntryContext, up to 4 bytes. Shorter data copies only
    // what there is and leaves the rest of the target as it was.
    if (bytes > sizeof(ULONG)) return STATUS_NOT_IMPLEMENTED;
    std::memcpy(entry.EntryContext, data.bytes.data(), bytes);
    return STATUS_SUCCESS;
}

// A string default with DefaultLength 0 is measured as zero-terminated text plus its terminator,
// so u"on" takes 6 bytes. A null DefaultData gives no bytes but keeps the type.
TypedData DefaultData(const RTL_QUERY_REGISTRY_TABLE& entry) {
    TypedData data;
    data.type = entry.DefaultType;
    ULONG length = entry.DefaultLength;
    if (length == 0 && (data.type == REG_SZ || data.type == REG_EXPAND_SZ) &&
        entry.DefaultData != nullptr) {
        length = static_cast<ULONG>(
            (platform::wdm::ViewOf(static_cast<const WCHAR*>(entry.DefaultData)).size() + 1) *
            sizeof(WCHAR));
    }
    const auto* source = static_cast<const UCHAR*>(entry.DefaultData);
    if (source != nullptr) data.bytes.assign(source, source + length);
    return data;
}

}  // namespace

NTSTATUS RtlQueryRegistryValues(ULONG relative_to, PCWSTR path,
                                PRTL_QUERY_REGISTRY_TABLE query_table, PVOID context,
                                PVOID /*environment*/) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "RtlQueryRegistryValues");
    std::string key;
    NTSTATUS status = ResolvePath(relative_to, path, &key);
    if (!NT_SUCCESS(status)) return status;
    auto& store = Kernel::Current().Registry();
    // A missing key with OPTIONAL succeeds without walking the table: no defaults are delivered
    // and no routines are called.
    if (!store.KeyExists(key)) {
        return (relative_to & RTL_REGISTRY_OPTIONAL) != 0 ? STATUS_SUCCESS
                                                          : STATUS_OBJECT_NAME_NOT_FOUND;
    }
    // NOEXPAND is accepted and otherwise ignored, since no expansion is done here.
    constexpr ULONG kSupported =
        RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED | RTL_QUERY_REGISTRY_NOEXPAND;
    // Entries run in order until one with neither routine nor name. The first error stops the
    // walk, and entries already handled keep what they were given.
    for (auto* entry = query_table; entry->QueryRoutine != nullptr || entry->Name != nullptr;
         ++entry) {
        if (entry->Name == nullptr || (entry->Flags & ~kSupported) != 0) {
            return STATUS_NOT_IMPLEMENTED;
        }
        const std::string name = platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(entry->Name));
        platform::registry::Value value;
        const auto found = store.GetValue(key, name, &value);
        TypedData data;
        if (found == platform::registry::Status::Ok) {
            data = platform::wdm::ToTypedData(value);
        } else if (found == platform::registry::Status::NotFound) {
            if ((entry->Flags & RTL_QUERY_REGISTRY_REQUIRED) != 0)
                return STATUS_OBJECT_NAME_NOT_FOUND;
            // A missing value with no default type is skipped, leaving its target untouched.
            if (entry->DefaultType == REG_NONE) continue;
            data = DefaultData(*entry);
        } else {
            // A type mismatch or a store failure ends the query with the mapped status.
            return platform::wdm::FromStoreStatus(found);
        }
        if ((entry->Flags & RTL_QUERY_REGISTRY_DIRECT) != 0) {
            status = DeliverDirect(*entry, data);
        } else {
            // The routine gets the entry's name as given, the data bytes, the caller's context and
            // the entry's own context; any failure it returns ends the query.
            status = entry->QueryRoutine(entry->Name, data.type, data.bytes.data(),
                                         static_cast<ULONG>(data.bytes.size()), context,
                                         entry->EntryContext);
        }
        if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
}

// The data is converted before the store is touched, so an unsupported type or a DWORD of the
// wrong size writes nothing. The OPTIONAL bit changes nothing here.
NTSTATUS RtlWriteRegistryValue(ULONG relative_to, PCWSTR path, PCWSTR value_name, ULONG value_type,
                               PVOID value_data, ULONG value_length) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "RtlWriteRegistryValue");
    std::string key;
    NTSTATUS status = ResolvePath(relative_to, path, &key);
    if (!NT_SUCCESS(status)) return status;
    platform::registry::Value value;
    status = platform::wdm::FromTypedData(value_type, value_data, value_length, &value);
    if (!NT_SUCCESS(status)) return status;
    const std::string name = platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(value_name));
    return platform::wdm::FromStoreStatus(Kernel::Current().Registry().SetValue(key, name, value));
}
