// IRPs: allocation, dispatch down a device stack, completion up it, cancellation.
#include <cstdio>
#include <cstring>

#include "platform/wdm/io.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/thread_state.h"

using platform::wdm::CurrentThread;
using platform::wdm::Kernel;

namespace {

// Stops the system when a dispatch or completion routine returned at an IRQL other than the one it
// was entered at; `what` names the kind of routine.
[[noreturn]] void IrqlChanged(const char* what, UCHAR function, KIRQL before, KIRQL after) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%s of major function 0x%02X returned at IRQL %d, entered at %d", what, function,
                  after, before);
    WdmBugCheck(text);
}

}  // namespace

// charge_quota is ignored; the IRP comes from the kernel's object table, which tracks it until
// IoFreeIrp.
PIRP IoAllocateIrp(CCHAR stack_size, BOOLEAN /*charge_quota*/) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IoAllocateIrp");
    return Kernel::Current().Objects().AllocateIrp(stack_size);
}

void IoFreeIrp(PIRP irp) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IoFreeIrp");
    Kernel::Current().Objects().FreeIrp(irp);
}

// Wipes the whole block of Size bytes, stack locations included, then restores the size, the stack
// count and the start position.
void IoReuseIrp(PIRP irp, NTSTATUS status) {
    const CCHAR stack_size = irp->StackCount;
    const USHORT size = irp->Size;
    std::memset(static_cast<void*>(irp), 0, size);
    irp->Type = 6;
    irp->Size = size;
    irp->StackCount = stack_size;
    // Example: with stack count 3, CurrentLocation becomes 4 and CurrentStackLocation points one
    // past location 3, so the next IofCallDriver steps down to location 3.
    irp->CurrentLocation = static_cast<CCHAR>(stack_size + 1);
    irp->Tail.Overlay.CurrentStackLocation =
        reinterpret_cast<IO_STACK_LOCATION*>(irp + 1) + stack_size;
    irp->IoStatus.Status = status;
}

// Steps the IRP down one location before the call, so the callee's current location is the one its
// caller filled through IoGetNextIrpStackLocation.
NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IofCallDriver");
    Kernel::Current().Objects().CheckLiveDevice(device, "IofCallDriver");
    // At location 1 there is no lower location to step into.
    if (irp->CurrentLocation <= 1) WdmBugCheck("IofCallDriver: the IRP has no stack location left");
    --irp->CurrentLocation;
    PIO_STACK_LOCATION stack = --irp->Tail.Overlay.CurrentStackLocation;
    stack->DeviceObject = device;
    const UCHAR major = stack->MajorFunction;
    // The code indexes the driver's MajorFunction table, which has IRP_MJ_MAXIMUM_FUNCTION + 1
    // entries.
    if (major > IRP_MJ_MAXIMUM_FUNCTION) WdmBugCheck("IofCallDriver: unknown major function");
    const KIRQL before = CurrentThread().irql;
    const NTSTATUS status = device->DriverObject->MajorFunction[major](device, irp);
    if (CurrentThread().irql != before) {
        IrqlChanged("dispatch routine", major, before, CurrentThread().irql);
    }
    // Runs completions queued during dispatch; RunDpcs does nothing at DISPATCH_LEVEL or above, so
    // those wait until the caller lowers its IRQL.
    platform::wdm::RunDpcs();
    return status;
}

// Walks up from the current location: each pass pops one location, clears its completion fields
// and calls its routine when the status or the cancel flag matches the routine's control bits.
void IofCompleteRequest(PIRP irp, CCHAR /*priority_boost*/) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IofCompleteRequest");
    if (irp->IoStatus.Status == STATUS_PENDING) {
        WdmBugCheck("IofCompleteRequest with status STATUS_PENDING");
    }
    // CurrentLocation above StackCount is the start position, so the IRP was never sent or has
    // already been completed past its top.
    if (irp->CurrentLocation > irp->StackCount) {
        WdmBugCheck("IofCompleteRequest of an IRP that no driver holds (completed twice?)");
    }
    if (irp->CancelRoutine != nullptr) {
        WdmBugCheck("IofCompleteRequest of an IRP whose cancel routine is still set");
    }
    for (;;) {
        PIO_STACK_LOCATION stack = irp->Tail.Overlay.CurrentStackLocation;
        ++irp->CurrentLocation;
        ++irp->Tail.Overlay.CurrentStackLocation;
        // PendingReturned reflects the location just left, so the routine above can see whether
        // the driver below marked the IRP pending.
        irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
        const PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
        const PVOID context = stack->Context;
        const UCHAR control = stack->Control;
        stack->CompletionRoutine = nullptr;
        stack->Context = nullptr;
        stack->Control = 0;
        const bool at_top = irp->CurrentLocation > irp->StackCount;
        const bool success = NT_SUCCESS(irp->IoStatus.Status);
        const bool invoke =
            routine != nullptr && ((success && (control & SL_INVOKE_ON_SUCCESS) != 0) ||
                                   (!success && (control & SL_INVOKE_ON_ERROR) != 0) ||
                                   (irp->Cancel && (control & SL_INVOKE_ON_CANCEL) != 0));
        // The owner is read from the location above, which the pop has just made current; none
        // exists at the top.
        if (invoke) {
            // The routine belongs to the driver of the location above; the top one (set by
            // whoever allocated the IRP) gets no device object.
            PDEVICE_OBJECT owner =
                at_top ? nullptr : irp->Tail.Overlay.CurrentStackLocation->DeviceObject;
            const KIRQL before = CurrentThread().irql;
            const NTSTATUS result = routine(owner, irp, context);
            if (CurrentThread().irql != before) {
                IrqlChanged("completion routine", stack->MajorFunction, before,
                            CurrentThread().irql);
            }
            // STATUS_MORE_PROCESSING_REQUIRED hands the IRP back to the routine's driver and ends
            // the walk where it stands.
            if (result == STATUS_MORE_PROCESSING_REQUIRED) return;
        } else if (irp->PendingReturned && !at_top) {
            IoMarkIrpPending(irp);
        }
        if (at_top) break;
    }
    // Reached only when the top location's routine let completion go on.
    WdmBugCheck(
        "IRP completed past its top stack location: the driver that allocated it must stop "
        "the completion with STATUS_MORE_PROCESSING_REQUIRED and free or reuse it");
}

void IoAcquireCancelSpinLock(PKIRQL irql) {
    *irql = KfAcquireSpinLock(Kernel::Current().Objects().CancelLock());
}

void IoReleaseCancelSpinLock(KIRQL irql) {
    KfReleaseSpinLock(Kernel::Current().Objects().CancelLock(), irql);
}

// Sets Cancel under the cancel spin lock and takes the cancel routine by atomic exchange, so only
// one of this call and a driver's IoSetCancelRoutine gets the routine back.
BOOLEAN IoCancelIrp(PIRP irp) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "IoCancelIrp");
    PKSPIN_LOCK cancel_lock = Kernel::Current().Objects().CancelLock();
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    irp->Cancel = TRUE;
    const PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    if (routine == nullptr) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    if (irp->CurrentLocation > irp->StackCount) {
        WdmBugCheck("IoCancelIrp: cancel routine set on an IRP that no driver holds");
    }
    // The routine is called with the lock still held and finds here the IRQL it must pass to
    // IoReleaseCancelSpinLock.
    irp->CancelIrql = irql;
    routine(irp->Tail.Overlay.CurrentStackLocation->DeviceObject, irp);
    // The lock word holds its owner's token, so equality means the routine did not release it.
    if (__atomic_load_n(cancel_lock, __ATOMIC_ACQUIRE) == platform::wdm::ThreadToken()) {
        WdmBugCheck("cancel routine returned holding the cancel spin lock");
    }
    // Runs completions the cancel routine queued that are still waiting at this IRQL.
    platform::wdm::RunDpcs();
    return TRUE;
}
