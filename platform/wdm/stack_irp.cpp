/*
 * Builds an IRP aimed at the top of a device's stack and fills its first stack location, including
 * power parameters when needed. AllocateStackIrp returns the top device with a reference the
 * caller must drop once the IRP is sent. If allocation fails, it drops that reference itself and
 * returns an empty pair.
 */
#include "platform/wdm/stack_irp.h"

namespace platform::wdm {

StackIrp AllocateStackIrp(PDEVICE_OBJECT pdo, UCHAR major, UCHAR minor) {
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    // The IRP gets one stack location for each device in the stack below and including the top.
    PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
    if (irp == nullptr) {
        ObDereferenceObject(top);
        return {};
    }
    // The status starts as STATUS_NOT_SUPPORTED and stands unless a driver sets another.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = major;
    next->MinorFunction = minor;
    return {top, irp};
}

void SetPowerParameters(IO_STACK_LOCATION& location, UCHAR minor, POWER_STATE_TYPE type,
                        POWER_STATE state) {
    // A wait-wake request carries only a system state; the type is used only for the other minor
    // codes.
    if (minor == IRP_MN_WAIT_WAKE) {
        location.Parameters.WaitWake.PowerState = state.SystemState;
    } else {
        location.Parameters.Power.Type = type;
        location.Parameters.Power.State = state;
    }
}

}  // namespace platform::wdm
