#pragma once
// The pieces the registry routines share: kernel paths to store paths, store status to
// NTSTATUS, store values to typed data and back, and the value information records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/wdm/registry.h"

namespace platform::wdm {

// "\Registry\Machine\A\B" -> "HKLM\A\B" ("\Registry\User\..." -> "HKU\..."); nothing for
// any other path.
std::optional<std::string> StorePath(std::u16string_view kernel_path);
NTSTATUS FromStoreStatus(registry::Status status);

struct TypedData {
    ULONG type = REG_NONE;
    std::vector<UCHAR> bytes;  // REG_SZ: UTF-16 with its terminator
};
TypedData ToTypedData(const registry::Value& value);
// REG_DWORD (4 bytes) or REG_SZ / REG_EXPAND_SZ (UTF-16 up to the first zero).
NTSTATUS FromTypedData(ULONG type, const void* data, ULONG size, registry::Value* value);

// Fills a KEY_VALUE_*_INFORMATION record (see ZwQueryValueKey).
NTSTATUS FillValueInformation(KEY_VALUE_INFORMATION_CLASS info_class, std::string_view name,
                              const TypedData& data, PVOID information, ULONG length,
                              PULONG result_length);

}  // namespace platform::wdm
