// USB transport: URB submission, packets, vendor requests and the register queue.
#include "usbqsd/usbutils.h"

#include "usbqsd/genutils.h"

namespace usbqsd {

namespace {

// Completion routine for CallDriverSync. It sets the event passed as context, and it is installed
// for success, error and cancel, so the waiter always wakes. Returning
// STATUS_MORE_PROCESSING_REQUIRED stops the I/O manager from finishing the IRP, which leaves it to
// the caller to read IoStatus and to free or reuse it.
NTSTATUS CallDriverSyncCompletion(PDEVICE_OBJECT /*device*/, PIRP irp, PVOID context) {
    VQ_ASSERT(irp->IoStatus.Status != STATUS_IO_TIMEOUT);
    KeSetEvent(static_cast<PRKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The device object at the top of the adapter's stack. Every URB for a port goes there, because
// ports send their requests through the parent adapter.
PDEVICE_OBJECT AdapterOf(PDO_CONTEXT* port) {
    return ParentOf(port)->TopOfStackDeviceObject;
}

// A control request to the chip, device recipient, vendor type; IN with a one-byte data
// stage into `buffer`, OUT without a data stage.
void BuildVendorUrb(PURB urb, UCHAR request, USHORT value, USHORT index, PUCHAR buffer) {
    // Only the vendor-request part of the URB is cleared, since that is the size
    // UsbBuildVendorRequest fills in.
    RtlZeroMemory(urb, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
    // A buffer makes this a read, and a short reply is accepted. Without a buffer it is a write
    // with no data stage.
    const ULONG flags = buffer != nullptr ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK
                                          : USBD_TRANSFER_DIRECTION_OUT;
    // The transfer length is 1 when there is a buffer and 0 otherwise. The value goes out as
    // wValue and the index as wIndex.
    UsbBuildVendorRequest(urb, URB_FUNCTION_VENDOR_DEVICE,
                          sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, 0, request, value,
                          index, buffer, nullptr, buffer != nullptr ? 1 : 0, nullptr);
}

// A write through a vendor packet of its own; logs `failed_alloc` when no packet can be
// made and `failed_submit` when the request fails.
NTSTATUS SubmitVendorWrite(PDO_CONTEXT* port, UCHAR request, USHORT value, USHORT index,
                           const char* failed_alloc, const char* failed_submit) {
    // The packet is used only for its IRP and URB. While the request is out it is counted in
    // UsbVendorInProgressCount, and it is freed as soon as the synchronous submit returns,
    // whatever the status.
    COMMON_PACKET* packet = AllocVendorPacket(port);
    if (packet == nullptr) {
        VQ_ERROR(failed_alloc, STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    BuildVendorUrb(&packet->Urb, request, value, index, nullptr);
    const NTSTATUS status =
        SubmitUrb(AdapterOf(port), &packet->Urb, packet->Irp, TRUE, nullptr, nullptr);
    FreeVendorPacket(port, packet);
    if (!NT_SUCCESS(status)) VQ_ERROR(failed_submit, status);
    return status;
}

// Gives TRUE once StopRequest is set, logging `message` with STATUS_UNSUCCESSFUL. Callers then
// return without touching the bus.
BOOLEAN Stopping(PDO_CONTEXT* port, const char* message) {
    if (!port->StopRequest) return FALSE;
    VQ_ERROR(message, STATUS_UNSUCCESSFUL);
    return TRUE;
}

}  // namespace

// Sends the IRP down and waits for it. The final result is the IRP's own IoStatus.Status rather
// than what IofCallDriver returned. The event comes from nonpaged pool because the completion
// routine may set it at raised IRQL.
NTSTATUS CallDriverSync(PDEVICE_OBJECT device, PIRP irp) {
    auto* event =
        static_cast<PRKEVENT>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KEVENT), kPoolTag));
    if (event == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    KeInitializeEvent(event, SynchronizationEvent, FALSE);
    IoSetCompletionRoutine(irp, CallDriverSyncCompletion, event, TRUE, TRUE, TRUE);

    NTSTATUS status = IofCallDriver(device, irp);
    if (status == STATUS_PENDING) {
        status = KeWaitForSingleObject(event, Executive, KernelMode, FALSE, nullptr);
    }
    // The completion routine has run: the event is ours to free.
    ExFreePool(event);
    // A failure logs both the call's status and the IRP's status, so the log shows which one
    // failed.
    if (NT_SUCCESS(status)) status = irp->IoStatus.Status;
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR CallDriverSync() FAILED. ntStatus=x%X   IrpStatus=x%X\n", status,
                 irp->IoStatus.Status);
    }
    return status;
}

// When no IRP is passed, one is allocated with the target's StackSize and, on the synchronous
// path, freed here after use. On the asynchronous path the caller must give a completion routine
// and a context, and the routine receives the IRP when the lower driver finishes.
NTSTATUS SubmitUrb(PDEVICE_OBJECT device, PURB urb, PIRP irp, BOOLEAN synchronous,
                   PIO_COMPLETION_ROUTINE completion, PVOID context) {
    const BOOLEAN own_irp = irp == nullptr;
    if (own_irp) {
        irp = IoAllocateIrp(device->StackSize, FALSE);
        if (irp == nullptr) {
            VQ_ERROR("SubmitUrb failed to allocate IRP\n");
            return STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    // Hands the URB to the lower USB driver the standard way: an internal device control with
    // IOCTL_INTERNAL_USB_SUBMIT_URB and the URB in Argument1.
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;

    if (synchronous) {
        const NTSTATUS status = CallDriverSync(device, irp);
        if (own_irp) IoFreeIrp(irp);
        return status;
    }
    VQ_ASSERT(completion != nullptr && context != nullptr);
    IoSetCompletionRoutine(irp, completion, context, TRUE, TRUE, TRUE);
    const NTSTATUS status = IofCallDriver(device, irp);
    VQ_ASSERT(status == STATUS_PENDING);
    return status;
}

// Points the bulk or interrupt transfer at the data bytes that follow the packet header. `flags`
// decides the direction, and `length` is the number of bytes to move.
void BuildPipeTransfer(COMMON_PACKET* packet, USBD_PIPE_HANDLE pipe, ULONG length, ULONG flags) {
    RtlZeroMemory(&packet->Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER));
    UsbBuildInterruptOrBulkTransferRequest(&packet->Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER),
                                           pipe, PacketData(packet), nullptr, length, flags,
                                           nullptr);
}

// Submits asynchronously with the packet itself as the completion context, so the completion
// routine can find its packet. Only STATUS_INSUFFICIENT_RESOURCES is logged under `routine` and
// turned into STATUS_UNSUCCESSFUL; any other status passes through unchanged.
NTSTATUS SubmitPipeTransfer(PDEVICE_OBJECT adapter, COMMON_PACKET* packet,
                            PIO_COMPLETION_ROUTINE completion, const char* routine) {
    const NTSTATUS status =
        SubmitUrb(adapter, &packet->Urb, packet->Irp, FALSE, completion, packet);
    if (status == STATUS_INSUFFICIENT_RESOURCES) {
        VQ_ERROR("%s() STATUS_INSUFFICIENT_RESOURCES.\n", routine);
        return STATUS_UNSUCCESSFUL;
    }
    return status;
}

// Looks at the head of the pending list under the lock without removing it. The packet may leave
// the list as soon as the lock is dropped, so callers only compare the pointer.
COMMON_PACKET* FirstPendingPacket(PLIST_ENTRY pending, PKSPIN_LOCK lock) {
    const KIRQL irql = KfAcquireSpinLock(lock);
    COMMON_PACKET* packet =
        IsListEmpty(pending) ? nullptr : CONTAINING_RECORD(pending->Flink, COMMON_PACKET, Link);
    KfReleaseSpinLock(lock, irql);
    return packet;
}

// First gives pending transfers kStopWaitSteps waits of kStopWaitStepMs to finish by themselves.
// Then it cancels the head packet and polls, for up to the same time, until that packet is no
// longer at the head. The removal itself is done by whoever unlinks the packet, not here.
void CancelPendingPackets(PLIST_ENTRY pending, PKSPIN_LOCK lock) {
    for (ULONG i = 0; i < kStopWaitSteps; ++i) DelayMs(kStopWaitStepMs);
    ULONG n = 0;
    // The loop ends when the list is found empty.
    while (COMMON_PACKET* first = FirstPendingPacket(pending, lock)) {
        VQ_TRACE("%d: cancling entry =x%X\n", n++, TraceAddress(first));
        IoCancelIrp(first->Irp);
        for (ULONG i = 0; i < kStopWaitSteps && FirstPendingPacket(pending, lock) == first; ++i) {
            DelayMs(kStopWaitStepMs);
        }
        // If the head did not move within the wait, the loop gives up and leaves the remaining
        // packets on the list rather than cancelling the same IRP forever.
        if (FirstPendingPacket(pending, lock) == first) break;
    }
}

// One allocation holds the header followed by `data_length` data bytes, all zeroed. The IRP is
// sized for the adapter's stack. The packet is linked and counted only after both allocations
// succeed, so a null return leaves the list and `count` untouched.
COMMON_PACKET* AllocCommonPacket(FDO_CONTEXT* fdo, PVOID context, ULONG data_length,
                                 PLIST_ENTRY list, PKSPIN_LOCK lock, PLONG count) {
    auto* packet = static_cast<COMMON_PACKET*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(COMMON_PACKET) + data_length, kPoolTag));
    if (packet == nullptr) return nullptr;
    RtlZeroMemory(packet, sizeof(COMMON_PACKET) + data_length);
    packet->Irp = IoAllocateIrp(fdo->TopOfStackDeviceObject->StackSize, FALSE);
    if (packet->Irp == nullptr) {
        ExFreePool(packet);
        return nullptr;
    }
    packet->Signature = COMMON_PACKET_SIG;
    packet->Context = context;
    packet->DataLen = data_length;
    ExfInterlockedInsertTailList(list, &packet->Link, lock);
    InterlockedIncrement(count);
    return packet;
}

// `unlinked` TRUE means the caller has already removed the packet from its list. In either case
// the IRP and the memory are freed and `count` is decremented, matching the increment in
// AllocCommonPacket.
void FreeCommonPacket(COMMON_PACKET* packet, BOOLEAN unlinked, PKSPIN_LOCK lock, PLONG count) {
    IoFreeIrp(packet->Irp);
    if (!unlinked) {
        const KIRQL irql = KfAcquireSpinLock(lock);
        VQ_ASSERT(*count > 0);
        RemoveEntryList(&packet->Link);
        KfReleaseSpinLock(lock, irql);
    }
    ExFreePool(packet);
    InterlockedDecrement(count);
}

// Holds one data byte, enough for the data stage of a vendor read. The packet goes on the port's
// VendorPacketList and is counted in UsbVendorInProgressCount. The changed signature lets
// FreeVendorPacket's assert catch packets that came from another list.
COMMON_PACKET* AllocVendorPacket(PDO_CONTEXT* port) {
    COMMON_PACKET* packet = AllocCommonPacket(ParentOf(port), port, 1, &port->VendorPacketList,
                                              &port->PortLock, &port->UsbVendorInProgressCount);
    if (packet != nullptr) packet->Signature = VENDOR_PACKET_SIG;
    return packet;
}

void FreeVendorPacket(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    VQ_ASSERT(packet->Signature == VENDOR_PACKET_SIG);
    FreeCommonPacket(packet, FALSE, &port->PortLock, &port->UsbVendorInProgressCount);
}

// Writes `data` to UART register `reg`. wValue is the port's UartSelect ORed with the data byte,
// and wIndex is the register.
NTSTATUS SetVendorCommand(PDO_CONTEXT* port, UCHAR request, UCHAR data, USHORT reg) {
    if (Stopping(port, "SetVendorCommand() FAILED: Received Stop Request. ntStatus=x%X\n")) {
        return STATUS_UNSUCCESSFUL;
    }
    return SubmitVendorWrite(port, request, static_cast<USHORT>(port->UartSelect | data), reg,
                             "ERROR AllocVendorPacket() FAILED. ntStatus=x%X\n",
                             "SetVendorCommand(): SubmitUrb() FAILED. ntStatus=x%X\n");
}

// Reads a UART register into the caller's packet, which must have at least one data byte. On
// success the value is PacketData(packet)[0]. wValue carries UartSelect alone.
NTSTATUS GetVendorCommand(PDO_CONTEXT* port, UCHAR request, USHORT reg, COMMON_PACKET* packet) {
    if (Stopping(port, "GetVendorCommand() FAILED: Received Stop Request. ntStatus=x%X\n")) {
        return STATUS_UNSUCCESSFUL;
    }
    BuildVendorUrb(&packet->Urb, request, port->UartSelect, reg, PacketData(packet));
    const NTSTATUS status =
        SubmitUrb(AdapterOf(port), &packet->Urb, packet->Irp, TRUE, nullptr, nullptr);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("GetVendorCommand(): SubmitUrb() FAILED. ntStatus=x%X\n", status);
    }
    return status;
}

// Like SetVendorCommand, but wValue is the bare data byte without UartSelect, so the write is not
// tied to the port's UART. The trace is written only on success.
NTSTATUS SetAppRegister_0(PDO_CONTEXT* port, UCHAR data, USHORT reg) {
    if (Stopping(port, "SetAppReg() FAILED: Received Stop Request. ntStatus=x%X\n")) {
        return STATUS_UNSUCCESSFUL;
    }
    const NTSTATUS status =
        SubmitVendorWrite(port, kVendorWrite, data, reg,
                          "SetAppReg(): ERROR AllocVendorPacket() FAILED. ntStatus=x%X\n",
                          "SetAppReg(): SubmitUrb() FAILED. ntStatus=x%X\n");
    if (NT_SUCCESS(status)) {
        VQ_TRACE("########## SetAppReg(): ntStatus=0x%08x Index=0x%02x Data=0x%02x\n", status, reg,
                 data);
    }
    return status;
}

// Reads with wValue 0, so again without UartSelect. Its signature matches PREGISTER_READ, which
// lets StickyRead use it.
NTSTATUS GetAppRegister_0(PDO_CONTEXT* port, USHORT reg, COMMON_PACKET* packet) {
    if (Stopping(port, "GetAppReg() FAILED: Received Stop Request. ntStatus=x%X\n")) {
        return STATUS_UNSUCCESSFUL;
    }
    BuildVendorUrb(&packet->Urb, kVendorRead, 0, reg, PacketData(packet));
    const NTSTATUS status =
        SubmitUrb(AdapterOf(port), &packet->Urb, packet->Irp, TRUE, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        VQ_TRACE("@@@@@@@@@ GetAppReg(): ntStatus=0x%08x AppNo=0x%04x Index=0x%02x Data=0x%02x\n",
                 status, 0, reg, PacketData(packet)[0]);
    } else {
        VQ_ERROR("GetAppReg(): SubmitUrb() FAILED. ntStatus=x%X\n", status);
    }
    return status;
}

namespace {

// A synchronous register read into a caller-supplied vendor packet.
typedef NTSTATUS (*PREGISTER_READ)(PDO_CONTEXT* port, USHORT reg, COMMON_PACKET* packet);

NTSTATUS ReadUart(PDO_CONTEXT* port, USHORT reg, COMMON_PACKET* packet) {
    return GetVendorCommand(port, kVendorRead, reg, packet);
}

// A synchronous read under the sticky status.
UCHAR StickyRead(PDO_CONTEXT* port, USHORT reg, PREGISTER_READ read) {
    // Once LastStatus holds a failure, every later read returns 0 without touching the bus, so a
    // sequence of accesses stops at its first failure.
    if (port->LastStatus < 0) return 0;
    COMMON_PACKET* packet = AllocVendorPacket(port);
    // When no packet can be allocated, the read returns 0 and LastStatus is left as it was.
    if (packet == nullptr) return 0;
    port->LastStatus = read(port, reg, packet);
    // The value is taken only on success. A failed read gives 0 and leaves the failure in
    // LastStatus.
    const UCHAR value = NT_SUCCESS(port->LastStatus) ? PacketData(packet)[0] : 0;
    FreeVendorPacket(port, packet);
    return value;
}

}  // namespace

// A UART register read for this port. It returns 0 if this read fails or an earlier one did.
UCHAR ReadRegister(PDO_CONTEXT* port, USHORT reg) {
    return StickyRead(port, reg, ReadUart);
}

// A read without UartSelect, under the same sticky status.
UCHAR MyReadAppRegister_0(PDO_CONTEXT* port, USHORT reg) {
    return StickyRead(port, reg, GetAppRegister_0);
}

// Skipped after an earlier failure. Only successful writes to registers below kUartRegisters are
// recorded in SyncShadow, which also keeps the index inside that array.
void WriteRegisterSync(PDO_CONTEXT* port, USHORT reg, UCHAR data) {
    if (port->LastStatus < 0) return;
    port->LastStatus = SetVendorCommand(port, kVendorWrite, data, reg);
    if (NT_SUCCESS(port->LastStatus) && reg < kUartRegisters) port->SyncShadow[reg] = data;
}

// Same rule as WriteRegisterSync, but no shadow is kept.
void WriteAppRegisterSync(PDO_CONTEXT* port, USHORT reg, UCHAR data) {
    if (port->LastStatus < 0) return;
    port->LastStatus = SetAppRegister_0(port, data, reg);
}

// Reads through the adapter itself rather than a port, so there is no StopRequest check and no
// vendor packet. The URB lives on the stack, which works only because the call waits for
// completion. `value` must point to one writable byte.
NTSTATUS MyReadAppRegister_Parent(FDO_CONTEXT* fdo, USHORT reg, PUCHAR value) {
    PIRP irp = IoAllocateIrp(fdo->TopOfStackDeviceObject->StackSize, FALSE);
    if (irp == nullptr) {
        VQ_ERROR("MyReadAppRegister_Parent failed to allocate IRP\n");
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    URB urb;
    BuildVendorUrb(&urb, kVendorRead, 0, reg, value);
    const NTSTATUS status =
        SubmitUrb(fdo->TopOfStackDeviceObject, &urb, irp, TRUE, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        VQ_TRACE(
            "@@@@@@@@@ MyReadAppRegister_Parent(): ntStatus=0x%08x AppNo=0x%04x "
            "Index=0x%02x Data=0x%02x\n",
            status, 0, reg, *value);
    } else {
        VQ_ERROR("MyReadAppRegister_Parent(): SubmitUrb() FAILED. ntStatus=x%X\n", status);
    }
    IoFreeIrp(irp);
    return status;
}

// ---------------------------------------------------------------------------------------
// Register queue.

namespace {

// Allocation failure drops the request after logging it, without touching LastStatus. The exchange
// queues the work item only when the flag goes from 0 to 1; while a worker is marked as queued,
// new entries are left for it to drain.
void QueueRegRequest(PDO_CONTEXT* port, USHORT reg, UCHAR data, BOOLEAN is_write) {
    auto* request = static_cast<REG_REQUEST*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(REG_REQUEST), kPoolTag));
    if (request == nullptr) {
        VQ_ERROR("AllocMyPacket() Allocation failed\n");
        return;
    }
    request->Data = data;
    request->Register = reg;
    request->IsWrite = is_write;
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    InsertTailList(&port->RegQueue, &request->Link);
    ++port->MyPacketCount;
    KfReleaseSpinLock(&port->PortLock, irql);
    if (InterlockedExchange(&port->RegWorkQueued, 1) == 0) {
        ExQueueWorkItem(&port->RegWorkItem, DelayedWorkQueue);
    }
}

// Takes the oldest entry, so requests run in the order they were queued.
REG_REQUEST* TakeRegRequest(PDO_CONTEXT* port) {
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    REG_REQUEST* request = nullptr;
    if (!IsListEmpty(&port->RegQueue)) {
        request = CONTAINING_RECORD(RemoveHeadList(&port->RegQueue), REG_REQUEST, Link);
    }
    KfReleaseSpinLock(&port->PortLock, irql);
    return request;
}

// Keeps MyPacketCount equal to the number of entries queued and not yet freed.
void FreeRegRequest(PDO_CONTEXT* port, REG_REQUEST* request) {
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    --port->MyPacketCount;
    KfReleaseSpinLock(&port->PortLock, irql);
    ExFreePool(request);
}

// The status of a queued access. A failure stays until the next open, so a later queued
// success cannot hide a failed synchronous step from the one who checks LastStatus.
void StoreQueuedStatus(PDO_CONTEXT* port, NTSTATUS status) {
    // Zero and the other non-failure statuses count as "no failure yet". Those are the only cases
    // in which the stored status is replaced.
    if (port->LastStatus >= 0) port->LastStatus = status;
}

// A queued write goes through SetVendorCommand, so SyncShadow is not updated by it. A queued read
// refreshes UartShadow, setting it to 0 when the read fails. If no packet can be allocated, both
// the shadow and LastStatus are left unchanged.
void RunRegRequest(PDO_CONTEXT* port, const REG_REQUEST* request) {
    if (request->IsWrite) {
        VQ_TRACE("SetGetVendorPacketWorkitem()->SetVendorCommand\n");
        StoreQueuedStatus(port,
                          SetVendorCommand(port, kVendorWrite, static_cast<UCHAR>(request->Data),
                                           request->Register));
        return;
    }
    VQ_TRACE("SetGetVendorPacketWorkitem()->GetVendorCommand\n");
    COMMON_PACKET* packet = AllocVendorPacket(port);
    if (packet == nullptr) {
        VQ_ERROR("SetGetVendorPacketWorkitem(): Failed to Create VendorPacket\n");
        return;
    }
    const NTSTATUS status = GetVendorCommand(port, kVendorRead, request->Register, packet);
    StoreQueuedStatus(port, status);
    // Only registers below kUartRegisters have a shadow slot.
    if (request->Register < kUartRegisters) {
        port->UartShadow[request->Register] = NT_SUCCESS(status) ? PacketData(packet)[0] : 0;
    }
    FreeVendorPacket(port, packet);
}

// Checked under PortLock because other threads add entries.
BOOLEAN RegQueueEmpty(PDO_CONTEXT* port) {
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    const BOOLEAN empty = IsListEmpty(&port->RegQueue);
    KfReleaseSpinLock(&port->PortLock, irql);
    return empty;
}

}  // namespace

// With `queued` FALSE the read happens now. With `queued` TRUE the caller gets the shadow left by
// an earlier queued read (0 beyond the shadow) and a fresh read is queued. For example, two queued
// reads of one register return the older shadow, and then the first read's result once the worker
// has run.
UCHAR MyReadRegister(PDO_CONTEXT* port, USHORT reg, BOOLEAN queued) {
    if (!queued) return ReadRegister(port, reg);
    // The value as it stands before this read: the worker may run at once.
    const UCHAR shadow = reg < kUartRegisters ? port->UartShadow[reg] : 0;
    QueueRegRequest(port, reg, 0, FALSE);
    return shadow;
}

// Only queued: the caller learns the outcome through LastStatus, not from a return value.
void MyWriteRegister(PDO_CONTEXT* port, USHORT reg, UCHAR data) {
    QueueRegRequest(port, reg, data, TRUE);
}

// The work item that drains the register queue one entry at a time, with synchronous vendor
// requests. RegQueueStop is checked before each entry; entries left behind are freed by
// FreeRegQueue.
void SetGetVendorPacketWorkitem(PVOID context) {
    auto* port = static_cast<PDO_CONTEXT*>(context);
    VQ_TRACE("########## MyPacketCount = %d\n", port->MyPacketCount);
    for (;;) {
        while (!port->RegQueueStop) {
            REG_REQUEST* request = TakeRegRequest(port);
            if (request == nullptr) break;
            RunRegRequest(port, request);
            FreeRegRequest(port, request);
        }
        VQ_TRACE("Exit from the SetGetVendorPacketWorkitem \n");
        VQ_TRACE("<----- SetGetVendorPacketWorkitem() Exited \n");
        // The flag is cleared before the queue is checked again, so an entry queued from here on
        // queues a new work item itself.
        InterlockedExchange(&port->RegWorkQueued, 0);
        // An entry queued after the queue was last seen empty found the worker still
        // marked as queued and queued none: take it on here.
        if (port->RegQueueStop || RegQueueEmpty(port) ||
            InterlockedExchange(&port->RegWorkQueued, 1) != 0) {
            // The worker leaves when stopping, when the queue is empty, or when another caller has
            // already set the flag and queued a new work item that will drain it.
            return;
        }
    }
}

// No thread is created here. Clearing RegQueueStop lets queued entries run again, and work items
// start on demand from QueueRegRequest.
NTSTATUS StartVendorPipeThread(PDO_CONTEXT* port) {
    VQ_TRACE("==>StartVendorPipeThread()... \n");
    port->RegQueueStop = 0;
    VQ_TRACE("<==StartVendorPipeThread()... \n");
    return STATUS_SUCCESS;
}

void FreeRegQueue(PDO_CONTEXT* port) {
    while (REG_REQUEST* request = TakeRegRequest(port)) {
        FreeRegRequest(port, request);
        VQ_TRACE("SetVendorPacketThread(): Freeing the MyPacketCount = %d\n", port->MyPacketCount);
    }
}

// Sets RegQueueStop so a running worker stops after its current entry, then frees what is still
// queued. It does not wait on RegWorkQueued. Instead it allows a fixed time for an in-flight
// request to finish.
NTSTATUS StopVendorPipeThread(PDO_CONTEXT* port) {
    VQ_TRACE("==>StopVendorPipeThread()... \n");
    VQ_TRACE("StopVendorPipeThread(): MyPacketCount = %d\n", port->MyPacketCount);
    VQ_TRACE("StopVendorPipeThread(): UsbVendorInProgressCount = %d\n",
             port->UsbVendorInProgressCount);
    port->RegQueueStop = 1;
    FreeRegQueue(port);
    // 4 waits of 50 ms, 200 ms in all.
    for (int i = 0; i < 4; ++i) DelayMs(50);
    VQ_TRACE("StopVendorPipeThread(): MyPacketCount = %d\n", port->MyPacketCount);
    VQ_TRACE("StopVendorPipeThread(): UsbVendorInProgressCount = %d\n",
             port->UsbVendorInProgressCount);
    VQ_TRACE("<==StopVendorPipeThread()... \n");
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
