// Zw registry routines over the registry store.
#include <string>

#include "platform/wdm/handle_table.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/registry.h"
#include "platform/wdm/registry_values.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/wide_text.h"

namespace {

using platform::wdm::Kernel;
using platform::wdm::KeyHandle;

// The store path the attributes name: relative to an open key, or absolute.
NTSTATUS ResolveKey(POBJECT_ATTRIBUTES attributes, std::string* path) {
    // Both the attributes and their ObjectName must be present; otherwise no path is built and
    // nothing in the store is touched.
    if (attributes == nullptr || attributes->ObjectName == nullptr) return STATUS_INVALID_PARAMETER;
    const std::u16string_view name = platform::wdm::ViewOf(attributes->ObjectName);
    // With no root handle the name must be a full name that StorePath maps into the store; a name
    // it rejects gives a syntax error, not a not-found.
    if (attributes->RootDirectory == nullptr) {
        const auto absolute = platform::wdm::StorePath(name);
        if (!absolute) return STATUS_OBJECT_PATH_SYNTAX_BAD;
        *path = *absolute;
        return STATUS_SUCCESS;
    }
    // With a root handle the name is relative to the key that handle opened, so the handle must
    // still be in the handle table.
    const auto root = Kernel::Current().Handles().Find(attributes->RootDirectory);
    if (!root) return STATUS_INVALID_HANDLE;
    // A relative name may not start with a backslash. For example, root "A\B" with name "C" gives
    // "A\B\C", and an empty name gives "A\B" itself.
    if (!name.empty() && name.front() == u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    *path = root->path;
    if (!name.empty()) path->append("\\").append(platform::wdm::Utf16ToUtf8(name));
    return STATUS_SUCCESS;
}

// Finds an open key handle and requires every bit of `needed` among the access granted at open; a
// handle holding only some of the bits is refused.
NTSTATUS OpenedKey(HANDLE handle, ACCESS_MASK needed, KeyHandle* key) {
    const auto found = Kernel::Current().Handles().Find(handle);
    if (!found) return STATUS_INVALID_HANDLE;
    if ((found->access & needed) != needed) return STATUS_ACCESS_DENIED;
    *key = *found;
    return STATUS_SUCCESS;
}

std::string ValueName(PUNICODE_STRING name) {
    return platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(name));
}

}  // namespace

// Opens an existing key only. Access is not checked here; it is stored with the path in the handle
// and enforced by each later operation through OpenedKey.
NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwOpenKey");
    std::string path;
    const NTSTATUS status = ResolveKey(attributes, &path);
    if (!NT_SUCCESS(status)) return status;
    Kernel& kernel = Kernel::Current();
    // Existence is checked first, so a missing key is reported and no handle is made for it.
    if (!kernel.Registry().KeyExists(path)) return STATUS_OBJECT_NAME_NOT_FOUND;
    *key = kernel.Handles().Open(KeyHandle{path, access});
    return STATUS_SUCCESS;
}

// Opens the key, creating it first when it is missing; if creation fails, the store's status is
// passed back and no handle is opened.
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes,
                     ULONG /*title_index*/, PUNICODE_STRING /*key_class*/, ULONG /*create_options*/,
                     PULONG disposition) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwCreateKey");
    std::string path;
    NTSTATUS status = ResolveKey(attributes, &path);
    if (!NT_SUCCESS(status)) return status;
    Kernel& kernel = Kernel::Current();
    const bool existed = kernel.Registry().KeyExists(path);
    if (!existed) {
        status = platform::wdm::FromStoreStatus(kernel.Registry().CreateKey(path));
        if (!NT_SUCCESS(status)) return status;
    }
    // disposition is optional; when given, it tells whether this call found the key or made it.
    if (disposition != nullptr)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *key = kernel.Handles().Open(KeyHandle{path, access});
    return STATUS_SUCCESS;
}

// Reads one named value with KEY_QUERY_VALUE; the store's value becomes typed data, and
// FillValueInformation lays it out in the caller's buffer by info_class and reports the size
// through result_length.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING value_name,
                         KEY_VALUE_INFORMATION_CLASS info_class, PVOID information, ULONG length,
                         PULONG result_length) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwQueryValueKey");
    KeyHandle opened;
    NTSTATUS status = OpenedKey(key, KEY_QUERY_VALUE, &opened);
    if (!NT_SUCCESS(status)) return status;
    const std::string name = ValueName(value_name);
    platform::registry::Value value;
    status = platform::wdm::FromStoreStatus(
        Kernel::Current().Registry().GetValue(opened.path, name, &value));
    if (!NT_SUCCESS(status)) return status;
    return platform::wdm::FillValueInformation(info_class, name, platform::wdm::ToTypedData(value),
                                               information, length, result_length);
}

// Enumerates values by position in the list ValueNames gives for the key. The list is fetched
// afresh on each call, so an index names the same value only while no value is added or removed.
NTSTATUS ZwEnumerateValueKey(HANDLE key, ULONG index, KEY_VALUE_INFORMATION_CLASS info_class,
                             PVOID information, ULONG length, PULONG result_length) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwEnumerateValueKey");
    KeyHandle opened;
    NTSTATUS status = OpenedKey(key, KEY_QUERY_VALUE, &opened);
    if (!NT_SUCCESS(status)) return status;
    auto& store = Kernel::Current().Registry();
    const std::vector<std::string> names = store.ValueNames(opened.path);
    // An index past the end, including any index on a key with no values, ends the enumeration.
    if (index >= names.size()) return STATUS_NO_MORE_ENTRIES;
    platform::registry::Value value;
    status = platform::wdm::FromStoreStatus(store.GetValue(opened.path, names[index], &value));
    if (!NT_SUCCESS(status)) return status;
    return platform::wdm::FillValueInformation(info_class, names[index],
                                               platform::wdm::ToTypedData(value), information,
                                               length, result_length);
}

// FromTypedData converts the caller's type and bytes before the store is touched, so a conversion
// failure writes nothing.
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING value_name, ULONG /*title_index*/, ULONG type,
                       PVOID data, ULONG data_size) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwSetValueKey");
    KeyHandle opened;
    NTSTATUS status = OpenedKey(key, KEY_SET_VALUE, &opened);
    if (!NT_SUCCESS(status)) return status;
    platform::registry::Value value;
    status = platform::wdm::FromTypedData(type, data, data_size, &value);
    if (!NT_SUCCESS(status)) return status;
    return platform::wdm::FromStoreStatus(
        Kernel::Current().Registry().SetValue(opened.path, ValueName(value_name), value));
}

// Deleting a value needs KEY_SET_VALUE, the same right as setting one.
NTSTATUS ZwDeleteValueKey(HANDLE key, PUNICODE_STRING value_name) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwDeleteValueKey");
    KeyHandle opened;
    const NTSTATUS status = OpenedKey(key, KEY_SET_VALUE, &opened);
    if (!NT_SUCCESS(status)) return status;
    return platform::wdm::FromStoreStatus(
        Kernel::Current().Registry().DeleteValue(opened.path, ValueName(value_name)));
}

// A handle not in the handle table gives STATUS_INVALID_HANDLE; a closed handle fails every later
// lookup.
NTSTATUS ZwClose(HANDLE handle) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "ZwClose");
    return Kernel::Current().Handles().Close(handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}
