// Power manager calls.
#include "platform/wdm/ex.h"
#include "platform/wdm/io.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/stack_irp.h"
#include "platform/wdm/thread_state.h"

namespace {

// A power IRP requested by a driver, from its allocation to its completion callback.
struct PowerRequest {
    // The request must own the work item because the queue keeps its address until
    // SendPowerRequest runs.
    WORK_QUEUE_ITEM work;
    PDEVICE_OBJECT pdo;
    // This is the reference AllocateStackIrp took on the top of the stack, released by
    // SendPowerRequest once the IRP is sent.
    PDEVICE_OBJECT top;
    PIRP irp;
    UCHAR minor_function;
    POWER_STATE state;
    // May be null, in which case PowerRequestDone only frees.
    PREQUEST_POWER_COMPLETE completion;
    PVOID context;
};

// Registered for success, error and cancel alike, so every outcome reaches the driver's callback
// with its original arguments. The IRP and the request are then freed here.
// STATUS_MORE_PROCESSING_REQUIRED stops I/O completion from touching the IRP after this frees it.
NTSTATUS PowerRequestDone(PDEVICE_OBJECT /*device*/, PIRP irp, PVOID context) {
    auto* request = static_cast<PowerRequest*>(context);
    if (request->completion != nullptr) {
        request->completion(request->pdo, request->minor_function, request->state, request->context,
                            &irp->IoStatus);
    }
    IoFreeIrp(irp);
    delete request;
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void SendPowerRequest(PVOID context) {
    auto* request = static_cast<PowerRequest*>(context);
    // Read before sending because PowerRequestDone may delete the request while PoCallDriver is
    // still running.
    PDEVICE_OBJECT top = request->top;
    PoCallDriver(top, request->irp);
    ObDereferenceObject(top);
}

void CheckPowerIrp(PIRP irp, const char* routine) {
    // A location past StackCount means the IRP has no current stack location yet. The test comes
    // first so that the location is read only when it exists.
    if (irp->CurrentLocation > irp->StackCount ||
        IoGetCurrentIrpStackLocation(irp)->MajorFunction != IRP_MJ_POWER) {
        const std::string what = std::string(routine) + " with an IRP that is no power IRP";
        WdmBugCheck(what.c_str());
    }
}

}  // namespace

// Only validates the IRP; no queue of power IRPs is kept here.
void PoStartNextPowerIrp(PIRP irp) {
    CheckPowerIrp(irp, "PoStartNextPowerIrp");
}

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
    // The next location is checked because the IRP has not been passed down yet, and the callee's
    // location is the one that was filled.
    if (IoGetNextIrpStackLocation(irp)->MajorFunction != IRP_MJ_POWER) {
        WdmBugCheck("PoCallDriver with an IRP that is no power IRP");
    }
    return IofCallDriver(device, irp);
}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "PoSetPowerState");
    return platform::wdm::Kernel::Current().Objects().SetPowerState(device, type, state);
}

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT pdo, UCHAR minor_function, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE completion, PVOID context, PIRP* irp_out) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "PoRequestPowerIrp");
    // Any other minor code is refused before anything is allocated.
    if (minor_function != IRP_MN_SET_POWER && minor_function != IRP_MN_QUERY_POWER &&
        minor_function != IRP_MN_WAIT_WAKE) {
        return STATUS_INVALID_PARAMETER_2;
    }
    const auto [top, irp] = platform::wdm::AllocateStackIrp(pdo, IRP_MJ_POWER, minor_function);
    if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    // The request is always of type DevicePowerState; for IRP_MN_WAIT_WAKE, SetPowerParameters
    // stores only the system state.
    platform::wdm::SetPowerParameters(*IoGetNextIrpStackLocation(irp), minor_function,
                                      DevicePowerState, state);
    // From here until PowerRequestDone runs, the request owns the IRP.
    auto* request = new PowerRequest{{}, pdo, top, irp, minor_function, state, completion, context};
    IoSetCompletionRoutine(irp, &PowerRequestDone, request, TRUE, TRUE, TRUE);
    if (irp_out != nullptr) *irp_out = irp;
    ExInitializeWorkItem(&request->work, &SendPowerRequest, request);
    ExQueueWorkItem(&request->work, DelayedWorkQueue);
    // Success is always STATUS_PENDING. The driver learns the IRP's outcome only through its
    // callback.
    return STATUS_PENDING;
}
