// Device objects, device stacks and object references.
#include "platform/wdm/io.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/thread_state.h"

using platform::wdm::Kernel;

// Only the IRQL is checked here; the object table creates the device, its extension and its name.
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extension_size, PUNICODE_STRING name,
                        DEVICE_TYPE type, ULONG characteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* device) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "IoCreateDevice");
    return Kernel::Current().Objects().CreateDevice(driver, extension_size, name, type,
                                                    characteristics, exclusive, device);
}

void IoDeleteDevice(PDEVICE_OBJECT device) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "IoDeleteDevice");
    Kernel::Current().Objects().DeleteDevice(device);
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "IoAttachDeviceToDeviceStack");
    auto& objects = Kernel::Current().Objects();
    // Both devices must still be live in the object table before any link changes.
    objects.CheckLiveDevice(source, "IoAttachDeviceToDeviceStack");
    objects.CheckLiveDevice(target, "IoAttachDeviceToDeviceStack");
    // A device can sit in only one stack; AttachedTo records the device directly below it.
    if (source->DeviceObjectExtension->AttachedTo != nullptr) {
        WdmBugCheck("IoAttachDeviceToDeviceStack: the source device is already attached");
    }
    // Attaches above the current top of the target's stack, which is not always the target itself.
    // The top is returned so the caller sends requests to the right device. Example: a target with
    // StackSize 1 and a filter of StackSize 2 above it: source goes above the filter and gets
    // StackSize 3.
    PDEVICE_OBJECT top = target;
    while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
    top->AttachedDevice = source;
    source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
    source->DeviceObjectExtension->AttachedTo = top;
    return top;
}

void IoDetachDevice(PDEVICE_OBJECT target) {
    platform::wdm::RequireIrqlAtMost(PASSIVE_LEVEL, "IoDetachDevice");
    // Undoes one attachment, where target is the lower device. Both the upward and the downward
    // link are cleared.
    PDEVICE_OBJECT attached = target->AttachedDevice;
    if (attached == nullptr) WdmBugCheck("IoDetachDevice: no device is attached to the target");
    attached->DeviceObjectExtension->AttachedTo = nullptr;
    target->AttachedDevice = nullptr;
}

PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device) {
    // Walks to the top of the stack and adds one reference to it, which must later be dropped with
    // ObfDereferenceObject.
    PDEVICE_OBJECT top = device;
    while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
    ObfReferenceObject(top);
    return top;
}

void ObfReferenceObject(PVOID object) {
    Kernel::Current().Objects().Reference(object, "ObfReferenceObject");
}

LONG_PTR ObfDereferenceObject(PVOID object) {
    return Kernel::Current().Objects().Dereference(object, "ObfDereferenceObject");
}
