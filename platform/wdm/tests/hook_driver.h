#pragma once
// A driver for the kernel's tests whose behaviour each test writes as lambdas: every device
// object carries a DeviceHooks record whose dispatch routine handles all major functions,
// and AddDevice calls a hook as well.
#include <functional>

#include "platform/wdm/wdm.h"

namespace platform::wdm::testing {

struct DeviceHooks {
    std::function<NTSTATUS(PDEVICE_OBJECT, PIRP)> dispatch;
};

inline std::function<NTSTATUS(PDRIVER_OBJECT, PDEVICE_OBJECT)>& AddDeviceHook() {
    static std::function<NTSTATUS(PDRIVER_OBJECT, PDEVICE_OBJECT)> hook;
    return hook;
}

inline DeviceHooks& HooksOf(PDEVICE_OBJECT device) {
    return **static_cast<DeviceHooks**>(device->DeviceExtension);
}

inline NTSTATUS HookDispatch(PDEVICE_OBJECT device, PIRP irp) {
    return HooksOf(device).dispatch(device, irp);
}

inline NTSTATUS HookAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    return AddDeviceHook() ? AddDeviceHook()(driver, pdo) : STATUS_SUCCESS;
}

inline NTSTATUS HookDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING /*registry_path*/) {
    for (auto& entry : driver->MajorFunction) entry = &HookDispatch;
    driver->DriverExtension->AddDevice = &HookAddDevice;
    return STATUS_SUCCESS;
}

// A device of `driver` run by `hooks`, attached on top of `below` when given.
inline PDEVICE_OBJECT MakeDevice(PDRIVER_OBJECT driver, DeviceHooks* hooks,
                                 PDEVICE_OBJECT below = nullptr) {
    PDEVICE_OBJECT device = nullptr;
    if (!NT_SUCCESS(IoCreateDevice(driver, sizeof(DeviceHooks*), nullptr, FILE_DEVICE_UNKNOWN, 0,
                                   FALSE, &device))) {
        return nullptr;
    }
    *static_cast<DeviceHooks**>(device->DeviceExtension) = hooks;
    if (below != nullptr) IoAttachDeviceToDeviceStack(device, below);
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return device;
}

// Completes the IRP with `status`.
inline NTSTATUS CompleteWith(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Sends the IRP to `lower` and waits until it comes back (the caller completes it again).
inline NTSTATUS ForwardAndWait(PDEVICE_OBJECT lower, PIRP irp) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(
        irp,
        [](PDEVICE_OBJECT, PIRP, PVOID event) {
            KeSetEvent(static_cast<PKEVENT>(event), IO_NO_INCREMENT, FALSE);
            return STATUS_MORE_PROCESSING_REQUIRED;
        },
        &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(lower, irp) == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    return irp->IoStatus.Status;
}

}  // namespace platform::wdm::testing
