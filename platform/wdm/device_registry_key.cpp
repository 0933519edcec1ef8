// IoOpenDeviceRegistryKey: the registry keys of an enumerated device.
#include "platform/wdm/handle_table.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/registry.h"
#include "platform/wdm/registry_values.h"
#include "platform/wdm/thread_state.h"

// PLUGPLAY_REGKEY_DEVICE picks the device's instance key and PLUGPLAY_REGKEY_DRIVER its software
// key. Any other type gives STATUS_INVALID_PARAMETER.
NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT pdo, ULONG key_type, ACCESS_MASK access,
                                 PHANDLE key) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "IoOpenDeviceRegistryKey");
    auto& kernel = platform::wdm::Kernel::Current();
    const platform::wdm::DeviceNode* node = kernel.Pnp().FindByPdo(pdo);
    // A device unknown to Plug and Play, or one not yet given a device id, has no keys.
    if (node == nullptr || node->DeviceId().empty()) return STATUS_INVALID_DEVICE_REQUEST;
    std::string path;
    if (key_type == PLUGPLAY_REGKEY_DEVICE) {
        path = node->InstanceKey();
    } else if (key_type == PLUGPLAY_REGKEY_DRIVER) {
        path = node->SoftwareKey();
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    // The key is created on first open, so a driver can open it before anything was written to it.
    // A store failure is returned as its NTSTATUS.
    if (!kernel.Registry().KeyExists(path)) {
        const NTSTATUS status = platform::wdm::FromStoreStatus(kernel.Registry().CreateKey(path));
        if (!NT_SUCCESS(status)) return status;
    }
    *key = kernel.Handles().Open(platform::wdm::KeyHandle{path, access});
    return STATUS_SUCCESS;
}
