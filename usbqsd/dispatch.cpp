// I/O request dispatch routines.
#include "usbqsd/dispatch.h"

#include "usbqsd/devobjs.h"
#include "usbqsd/genutils.h"
#include "usbqsd/usbfns.h"

namespace usbqsd {

namespace {

// Completes the request here with success and no bytes transferred, tracing entry and exit under
// the given routine name. Callers must not touch the request afterwards because it is already
// completed.
NTSTATUS CompleteAtOnce(const char* name, PDEVICE_OBJECT device, PIRP irp) {
    VQ_TRACE("=====> %s(): x%X\n", name, TraceAddress(device));
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    VQ_TRACE("<===== %s() NtStatus=x%X\n", name, STATUS_SUCCESS);
    return STATUS_SUCCESS;
}

}  // namespace

// Defines a dispatch routine with the standard signature that only forwards to CompleteAtOnce. The
// stringized routine name is passed so each routine's traces carry its own name.
#define VQ_COMPLETE_AT_ONCE(routine)                    \
    NTSTATUS routine(PDEVICE_OBJECT device, PIRP irp) { \
        return CompleteAtOnce(#routine, device, irp);   \
    }

VQ_COMPLETE_AT_ONCE(DispatchCreate)
VQ_COMPLETE_AT_ONCE(DispatchClose)
VQ_COMPLETE_AT_ONCE(DispatchRead)
VQ_COMPLETE_AT_ONCE(DispatchWrite)
VQ_COMPLETE_AT_ONCE(DispatchCleanup)
VQ_COMPLETE_AT_ONCE(DispatchQueryInfo)
VQ_COMPLETE_AT_ONCE(DispatchSetInfo)
VQ_COMPLETE_AT_ONCE(DispatchFlushBuffers)
VQ_COMPLETE_AT_ONCE(DispatchDeviceControl)
VQ_COMPLETE_AT_ONCE(DispatchSystemControl)
VQ_COMPLETE_AT_ONCE(DispatchInternalDeviceControl)

#undef VQ_COMPLETE_AT_ONCE

namespace {

// Starts the next power request and hands this one to the device below.
NTSTATUS PassPowerDown(FDO_CONTEXT* fdo, PIRP irp) {
    // The next power request is started before this one leaves, so the power manager can send it.
    // Skipping the stack location gives the lower driver this request's parameters unchanged. No
    // completion routine is set, so this driver never sees the result.
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    const NTSTATUS status = PoCallDriver(fdo->TopOfStackDeviceObject, irp);
    VQ_TRACE("<===== DispatchPower() NtStatus=x%X\n", status);
    return status;
}

// Ends a power request at this driver without passing it down, still starting the next power
// request first. Only Status is set; Information is left as it was.
NTSTATUS CompletePower(PIRP irp, NTSTATUS status) {
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Wakes SerialSetPowerD0, which waits on this event. Returning STATUS_MORE_PROCESSING_REQUIRED
// halts completion, so the request stays owned by SerialSetPowerD0, which completes it again
// itself.
NTSTATUS SerialSyncCompletion(PDEVICE_OBJECT /*device*/, PIRP /*irp*/, PVOID context) {
    KeSetEvent(static_cast<PRKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Asks the power manager to send a device SET_POWER down the adapter's stack. No completion
// callback is given, so the outcome is not observed.
void RequestDevicePower(FDO_CONTEXT* fdo, DEVICE_POWER_STATE state) {
    POWER_STATE power;
    power.DeviceState = state;
    PoRequestPowerIrp(fdo->PhysicalDeviceObject, IRP_MN_SET_POWER, power, nullptr, nullptr,
                      nullptr);
}

// Runs when the wait-wake request ends. Success means the device signalled wake, so D0 is
// requested. WaitWakeIrp is cleared on every outcome, which lets SerialSendWaitWake issue a new
// one.
void WaitWakeCompletion(PDEVICE_OBJECT /*device*/, UCHAR /*minor_function*/, POWER_STATE /*state*/,
                        PVOID context, PIO_STATUS_BLOCK io_status) {
    auto* fdo = static_cast<FDO_CONTEXT*>(context);
    if (NT_SUCCESS(io_status->Status)) RequestDevicePower(fdo, PowerDeviceD0);
    fdo->WaitWakeIrp = nullptr;
}

// The device state that follows a system state; -1 for values outside the system states.
LONG DeviceStateForSystem(SYSTEM_POWER_STATE state) {
    // Examples: Working gives D0, and any state from Sleeping1 up to PowerSystemMaximum gives D3
    // (sleeping, hibernate, shutdown). A value past Maximum gives -1.
    if (state == PowerSystemUnspecified) return PowerDeviceUnspecified;
    if (state == PowerSystemWorking) return PowerDeviceD0;
    if (state >= PowerSystemSleeping1 && state <= PowerSystemMaximum) return PowerDeviceD3;
    return -1;
}

// Unknown system states are passed down unrecorded. Otherwise the state is reported, and a device
// request follows when the target is shallower than now, wake is neither pending nor armed, or the
// target is no deeper than DeviceWake. For example, with the device in D0, wake armed and
// DeviceWake D2, a target of D3 passes none of the three tests. No device request is sent, and the
// device stays ready to wake. The system request goes down without waiting for any device request.
NTSTATUS SetSystemPower(FDO_CONTEXT* fdo, PIRP irp, SYSTEM_POWER_STATE system) {
    VQ_TRACE("DispatchPower()-------: SystemPowerState");
    const LONG device = DeviceStateForSystem(system);
    if (device < 0) return PassPowerDown(fdo, irp);
    POWER_STATE recorded;
    recorded.SystemState = system;
    PoSetPowerState(fdo->Self, SystemPowerState, recorded);
    if (static_cast<ULONG>(device) < fdo->DevicePowerState ||
        (fdo->WaitWakeIrp == nullptr && !fdo->WakeArmed) ||
        static_cast<ULONG>(device) <= fdo->DeviceWake) {
        RequestDevicePower(fdo, static_cast<DEVICE_POWER_STATE>(device));
    }
    return PassPowerDown(fdo, irp);
}

// A request for the current state only passes down. D1, D2 and D3 are all handled as D3.
NTSTATUS SetDevicePower(FDO_CONTEXT* fdo, PIRP irp, DEVICE_POWER_STATE device) {
    VQ_TRACE("DispatchPower()----------: DevicePowerState");
    if (static_cast<ULONG>(device) == fdo->DevicePowerState) {
        VQ_TRACE("DispatchPower(): Already in requested power state");
        return PassPowerDown(fdo, irp);
    }
    if (device == PowerDeviceD0) return SerialSetPowerD0(fdo, irp);
    if (device >= PowerDeviceD1 && device <= PowerDeviceD3) {
        VQ_TRACE("DispatchPower(): Going to power state D3");
        return SerialSetPowerD3(fdo, irp);
    }
    return PassPowerDown(fdo, irp);
}

}  // namespace

// Port objects have no lower stack, so they complete every power request themselves with success.
// Adapter requests go to a helper chosen by minor function and type.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
    VQ_TRACE("=====> DispatchPower(): x%X\n", TraceAddress(device));
    FDO_CONTEXT* fdo = FdoContextOf(device);
    if (!fdo->IsFdo) return CompletePower(irp, STATUS_SUCCESS);
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_WAIT_WAKE:
            VQ_TRACE("DispatchPower(): Got IRP_MN_WAIT_WAKE Irp");
            return PassPowerDown(fdo, irp);
        case IRP_MN_POWER_SEQUENCE:
            VQ_TRACE("DispatchPower(): Got IRP_MN_POWER_SEQUENCE Irp");
            return PassPowerDown(fdo, irp);
        case IRP_MN_SET_POWER:
            VQ_TRACE("DispatchPower(): Got IRP_MN_SET_POWER Irp");
            if (stack->Parameters.Power.Type == SystemPowerState) {
                return SetSystemPower(fdo, irp, stack->Parameters.Power.State.SystemState);
            }
            if (stack->Parameters.Power.Type == DevicePowerState) {
                return SetDevicePower(fdo, irp, stack->Parameters.Power.State.DeviceState);
            }
            VQ_TRACE("DispatchPower()----------: UNKNOWN PowerState");
            return PassPowerDown(fdo, irp);
        case IRP_MN_QUERY_POWER:
            VQ_TRACE("DispatchPower(): Got IRP_MN_QUERY_POWER Irp");
            // While wake is pending or armed, a state numerically deeper than DeviceWake is
            // refused. For example, with DeviceWake D2, a query for value 3 fails with
            // STATUS_INVALID_DEVICE_STATE.
            if ((fdo->WaitWakeIrp != nullptr || fdo->WakeArmed) &&
                static_cast<ULONG>(stack->Parameters.Power.State.DeviceState) > fdo->DeviceWake) {
                return CompletePower(irp, STATUS_INVALID_DEVICE_STATE);
            }
            // The driver marks its agreement with success before the query goes down.
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassPowerDown(fdo, irp);
        default:
            return PassPowerDown(fdo, irp);
    }
}

// The request goes down first with a copied stack location. If the lower driver pends it, the wait
// lasts until the completion routine fires. The state is read at the start and reported once the
// device is back in D0. The returned value is RemoteSetFeature's status, so it can be a failure
// even though the request itself completes with the lower driver's success.
NTSTATUS SerialSetPowerD0(FDO_CONTEXT* fdo, PIRP irp) {
    VQ_TRACE("In SerialSetPowerD0");
    VQ_TRACE("SetPowerD0 has IRP %x", TraceAddress(irp));
    const POWER_STATE state = IoGetCurrentIrpStackLocation(irp)->Parameters.Power.State;
    // Clearing the event first keeps a signal left over from an earlier D0 transition from ending
    // the wait at once.
    KeClearEvent(&fdo->PowerEvent);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, SerialSyncCompletion, &fdo->PowerEvent, TRUE, TRUE, TRUE);
    VQ_TRACE("Calling next driver...");
    NTSTATUS status = PoCallDriver(fdo->TopOfStackDeviceObject, irp);
    if (status == STATUS_PENDING) {
        VQ_TRACE("Waiting for next driver");
        KeWaitForSingleObject(&fdo->PowerEvent, Executive, KernelMode, FALSE, nullptr);
        status = irp->IoStatus.Status;
    }
    // Both the returned status and the request's own status are checked. On failure, the error
    // that is carried forward is the call's status if it failed, else the request's.
    if (!NT_SUCCESS(status) || !NT_SUCCESS(irp->IoStatus.Status)) {
        return CompletePower(irp, NT_SUCCESS(status) ? irp->IoStatus.Status : status);
    }
    fdo->DevicePowerState = PowerDeviceD0;
    const NTSTATUS wake = RemoteSetFeature(fdo);
    if (!NT_SUCCESS(wake)) {
        VQ_ERROR("IRP_MN_START_DEVICE() RemoteSetFeature Failed, ntStatus = 0x%08 \n", wake);
    }
    PoSetPowerState(fdo->Self, DevicePowerState, state);
    PoStartNextPowerIrp(irp);
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    VQ_TRACE("Leaving SerialSetPowerD0");
    return wake;
}

// Wait-wake is armed while the device is still up, and the new state is reported before the
// request goes down. DevicePowerState records D3 even for D1 or D2.
NTSTATUS SerialSetPowerD3(FDO_CONTEXT* fdo, PIRP irp) {
    VQ_TRACE("In SerialSetPowerD3");
    if (fdo->WakeArmed) SerialSendWaitWake(fdo);
    PoSetPowerState(fdo->Self, DevicePowerState,
                    IoGetCurrentIrpStackLocation(irp)->Parameters.Power.State);
    fdo->DevicePowerState = PowerDeviceD3;
    irp->IoStatus.Status = STATUS_SUCCESS;
    return PassPowerDown(fdo, irp);
}

// Refuses when a wait-wake request is already pending, when SystemWake is not a sleeping state
// (Working or lower), or when DeviceWake is unknown.
NTSTATUS SerialSendWaitWake(FDO_CONTEXT* fdo) {
    if (fdo->WaitWakeIrp != nullptr || fdo->SystemWake <= PowerSystemWorking ||
        fdo->DeviceWake == PowerDeviceUnspecified) {
        return STATUS_INVALID_DEVICE_STATE;
    }
    POWER_STATE wake;
    wake.SystemState = static_cast<SYSTEM_POWER_STATE>(fdo->SystemWake);
    // The request is remembered before it can complete, so its completion always clears it.
    const NTSTATUS status = PoRequestPowerIrp(fdo->PhysicalDeviceObject, IRP_MN_WAIT_WAKE, wake,
                                              WaitWakeCompletion, fdo, &fdo->WaitWakeIrp);
    // PoRequestPowerIrp reports a sent request as STATUS_PENDING. Any other status means nothing
    // was sent, so the remembered pointer is cleared.
    if (status == STATUS_PENDING) return STATUS_SUCCESS;
    fdo->WaitWakeIrp = nullptr;
    return status;
}

}  // namespace usbqsd
