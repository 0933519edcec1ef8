// System power transitions.
#include "platform/wdm/power_manager.h"

#include <algorithm>

namespace platform::wdm {

NTSTATUS PowerManager::SetSystemPowerState(SYSTEM_POWER_STATE state) {
    // The query stops at the first refusal, and a refusal returns before any SET_POWER goes out.
    // SET_POWER then goes to every started device, even after a failure.
    const NTSTATUS query = SendToAll(IRP_MN_QUERY_POWER, state, true);
    if (!NT_SUCCESS(query)) return query;
    return SendToAll(IRP_MN_SET_POWER, state, false);
}

NTSTATUS PowerManager::SendToAll(UCHAR minor_function, SYSTEM_POWER_STATE state,
                                 bool stop_on_refusal) {
    std::vector<DeviceNode*> devices = pnp_.Devices();
    // Any target other than PowerSystemWorking walks the device list backwards, so the order for
    // sleeping is the reverse of the order for waking.
    if (state != PowerSystemWorking) std::reverse(devices.begin(), devices.end());
    POWER_STATE power;
    power.SystemState = state;
    NTSTATUS result = STATUS_SUCCESS;
    for (DeviceNode* device : devices) {
        // Devices that are not started are skipped and never affect the result.
        if (device->State() != DeviceState::Started) continue;
        const NTSTATUS status = pnp_.SendPowerIrp(device, minor_function, SystemPowerState, power);
        if (NT_SUCCESS(status)) continue;
        // The last failure wins: if devices 2 and 5 fail SET_POWER, the status of 5 is returned.
        result = status;
        if (stop_on_refusal) break;
    }
    return result;
}

}  // namespace platform::wdm
