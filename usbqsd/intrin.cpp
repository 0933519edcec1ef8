// Status path of an adapter.
#include "usbqsd/intrin.h"

#include "usbqsd/bulkout.h"
#include "usbqsd/genutils.h"
#include "usbqsd/serutils.h"

namespace usbqsd {

namespace {

// Only the first four bytes of a status packet are read, one IIR value per port in PdoList order;
// a fifth port on the list gets none.
constexpr ULONG kStatusPorts = 4;  // bytes of the packet that belong to ports

// Events of the MSR bits 0..7: the four change bits, then the four line states.
constexpr ULONG kMsrEvents[8] = {EV_CTS,  EV_DSR,  EV_RING,   EV_RLSD,
                                 EV_CTSS, EV_DSRS, EV_RINGTE, EV_RLSDS};

// Pops the oldest completed read under StatusLock; null on an empty list, which ends the worker's
// drain loop.
COMMON_PACKET* TakeDone(FDO_CONTEXT* fdo) {
    PLIST_ENTRY entry = ExfInterlockedRemoveHeadList(&fdo->StatusDoneList, &fdo->StatusLock);
    return entry != nullptr ? CONTAINING_RECORD(entry, COMMON_PACKET, Link) : nullptr;
}

// Checked under the lock because completion routines append to the done list concurrently.
BOOLEAN ListEmpty(FDO_CONTEXT* fdo, PLIST_ENTRY list) {
    const KIRQL irql = KfAcquireSpinLock(&fdo->StatusLock);
    const BOOLEAN empty = IsListEmpty(list);
    KfReleaseSpinLock(&fdo->StatusLock, irql);
    return empty;
}

void FreeStatusPacket(FDO_CONTEXT* fdo, COMMON_PACKET* packet) {
    FreeCommonPacket(packet, TRUE, &fdo->StatusLock, &fdo->UsbStatusInProgressCount);
}

// Puts a packet that is on no list back in flight. The request is made ready before the
// packet joins the pending list, where a stop may cancel it at any moment.
void Resubmit(FDO_CONTEXT* fdo, COMMON_PACKET* packet) {
    // Resets the completed request so it can be sent down again.
    IoReuseIrp(packet->Irp, STATUS_SUCCESS);
    ExfInterlockedInsertTailList(&fdo->StatusPendingList, &packet->Link, &fdo->StatusLock);
    ScheduleReadInterruptPipe(fdo, packet);
}

void HandleCompletedStatus(FDO_CONTEXT* fdo, COMMON_PACKET* packet) {
    VQ_ASSERT(packet->Signature == STATUS_PACKET_SIG);
    // Once StatusStop is set, completed reads are freed instead of resubmitted, so polling dies
    // out and the done list drains for StopStatusPipePolling.
    if (ReadUCharAcquire(&fdo->StatusStop)) {
        FreeStatusPacket(fdo, packet);
        return;
    }
    const NTSTATUS status = packet->Irp->IoStatus.Status;
    // A failed read is freed, not resubmitted, so no further status reads are made with that
    // packet.
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("STATUS PIPE ERROR. Is Device unplugged? ntStatus=x%X\n", status);
        FreeStatusPacket(fdo, packet);
        return;
    }
    packet->Length = packet->Urb.UrbBulkOrInterruptTransfer.TransferBufferLength;
    // Only a full-size packet is decoded; a short one is logged and still resubmitted, so polling
    // goes on.
    if (packet->Length == kStatusPacketBytes) {
        SerialISR(packet);
    } else {
        VQ_ERROR("ERROR StatusPipeCompletion() received invalid data.\n");
    }
    Resubmit(fdo, packet);
}

}  // namespace

// StatusStop starts at 1, so any completion before StartStatusPipePolling frees its packet;
// StatusMaxPolls allows one read in flight.
NTSTATUS usbInitFdoContext(FDO_CONTEXT* fdo, const USBD_PIPE_INFORMATION* pipe) {
    fdo->StatusPipe = pipe->PipeHandle;
    fdo->StatusMaxPacket = pipe->MaximumPacketSize;
    KeInitializeSpinLock(&fdo->StatusLock);
    InitializeListHead(&fdo->StatusPendingList);
    InitializeListHead(&fdo->StatusDoneList);
    ExInitializeWorkItem(&fdo->StatusWorkItem, StatusPacketWorkitem, fdo);
    fdo->StatusWorkQueued = 0;
    fdo->StatusStop = 1;
    fdo->StatusMaxPolls = 1;
    fdo->OpenPortCount = 0;
    fdo->UsbStatusInProgressCount = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StartStatusPipePolling(FDO_CONTEXT* fdo) {
    // Cleared before the first read is submitted, so its completion is handled instead of freed.
    WriteUCharRelease(&fdo->StatusStop, 0);
    for (ULONG i = 0; i < fdo->StatusMaxPolls; ++i) {
        COMMON_PACKET* packet =
            AllocCommonPacket(fdo, fdo, kStatusPacketBytes, &fdo->StatusPendingList,
                              &fdo->StatusLock, &fdo->UsbStatusInProgressCount);
        // Reads submitted in earlier iterations stay in flight when a later allocation fails.
        if (packet == nullptr) {
            VQ_ERROR("ERROR AllocCommonPacket() alloc FAILED for StatusPacket\n");
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        packet->Signature = STATUS_PACKET_SIG;
        ScheduleReadInterruptPipe(fdo, packet);
    }
    return STATUS_SUCCESS;
}

NTSTATUS StopStatusPipePolling(FDO_CONTEXT* fdo) {
    VQ_TRACE("StopStatusPipePolling(): UsbStatusInProgressCount = %d\n",
             ReadAcquire(&fdo->UsbStatusInProgressCount));
    // Set before cancelling, so each cancelled read that completes is freed by the worker instead
    // of resubmitted.
    WriteUCharRelease(&fdo->StatusStop, 1);
    CancelPendingPackets(&fdo->StatusPendingList, &fdo->StatusLock);
    // The worker frees the cancelled reads; the adapter may not go away before it has.
    for (ULONG i = 0; i < kStopWaitSteps && (ReadAcquire(&fdo->StatusWorkQueued) != 0 ||
                                             !ListEmpty(fdo, &fdo->StatusDoneList));
         ++i) {
        // Waits at most kStopWaitSteps steps of kStopWaitStepMs each; STATUS_SUCCESS is returned
        // whether or not the worker finished by then.
        DelayMs(kStopWaitStepMs);
    }
    return STATUS_SUCCESS;
}

NTSTATUS ScheduleReadInterruptPipe(FDO_CONTEXT* fdo, COMMON_PACKET* packet) {
    // Short transfers are accepted so a short read completes normally and is rejected by its
    // length in HandleCompletedStatus.
    BuildPipeTransfer(packet, fdo->StatusPipe, kStatusPacketBytes,
                      USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK);
    return SubmitPipeTransfer(fdo->TopOfStackDeviceObject, packet, StatusPipeCompletion,
                              "ScheduleReadInterruptPipe");
}

NTSTATUS StatusPipeCompletion(PDEVICE_OBJECT /*device*/, PIRP irp, PVOID context) {
    auto* packet = static_cast<COMMON_PACKET*>(context);
    auto* fdo = static_cast<FDO_CONTEXT*>(packet->Context);
    if (!NT_SUCCESS(irp->IoStatus.Status)) {
        VQ_ERROR("#### StatusPipeCompletion: IrpStatus=0x%08x, UrbStatus=0x%08x, BytesRead=%d\n",
                 irp->IoStatus.Status, packet->Urb.UrbHeader.Status,
                 packet->Urb.UrbBulkOrInterruptTransfer.TransferBufferLength);
    }
    const KIRQL irql = KfAcquireSpinLock(&fdo->StatusLock);
    // The packet moves from the pending to the done list under the lock, so a stop cannot cancel
    // it while it is being moved; all handling is left to the worker.
    RemoveEntryList(&packet->Link);
    InsertTailList(&fdo->StatusDoneList, &packet->Link);
    KfReleaseSpinLock(&fdo->StatusLock, irql);
    // Only the caller that flips StatusWorkQueued from 0 to 1 queues the work item, so at most one
    // worker drains the list per adapter.
    if (InterlockedExchange(&fdo->StatusWorkQueued, 1) == 0) {
        ExQueueWorkItem(&fdo->StatusWorkItem, DelayedWorkQueue);
    }
    // Keeps the I/O manager from finishing the request, so the driver keeps ownership and can
    // reuse the IRP.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void StatusPacketWorkitem(PVOID context) {
    auto* fdo = static_cast<FDO_CONTEXT*>(context);
    for (;;) {
        while (COMMON_PACKET* packet = TakeDone(fdo)) HandleCompletedStatus(fdo, packet);
        // Cleared before the final check: a completion after this point queues a new worker
        // itself, while one that landed between the last TakeDone and here is caught below, and
        // the exchange back to 1 decides whether this worker or a new one takes it.
        InterlockedExchange(&fdo->StatusWorkQueued, 0);
        // A read that completed after the list was last seen empty found the worker still
        // marked as queued: take it on here.
        if (ListEmpty(fdo, &fdo->StatusDoneList) ||
            InterlockedExchange(&fdo->StatusWorkQueued, 1) != 0) {
            return;
        }
    }
}

void SerialISR(COMMON_PACKET* packet) {
    auto* fdo = static_cast<FDO_CONTEXT*>(packet->Context);
    const PUCHAR iir = PacketData(packet);
    // `i` is both the port's position in PdoList and the index of its byte in the packet.
    ULONG i = 0;
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList && i < kStatusPorts;
         entry = entry->Flink, ++i) {
        PDO_CONTEXT* port = CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink);
        const UCHAR v = iir[i];
        // Stopped ports and bytes with IIR_NONE_PENDING are skipped, but `i` still advances, so
        // later ports keep their own bytes.
        if (!port->Started || (v & IIR_NONE_PENDING)) continue;
        const UCHAR source = v & IIR_SOURCE;
        if (source != IIR_TX_EMPTY) VQ_TRACE("****** SerialISR: IIDRvalue[%d]=0x%X *****\n", i, v);
        // Events detected before this byte are recorded so NotifyNewEvents can report only what
        // this byte added.
        const ULONG before = DetectedEvents(port);
        if (source == IIR_MODEM_STATUS) {
            ProcessMSR(port);
        } else if (source == IIR_LINE_STATUS) {
            ProcessLSR(port);
        }
        NotifyNewEvents(port, before);
    }
}

void ProcessLSR(PDO_CONTEXT* port) {
    // EV_ERR is set on every line-status interrupt, even when no error bit is found in LSR below.
    SetDetectedEvents(port, EV_ERR);
    const UCHAR lsr = ReadRegister(port, kRegLsr);
    if (lsr & LSR_ERRORS) {
        if (lsr & LSR_PARITY) VQ_WARNING("Parity error ..\n");
        if (lsr & LSR_FRAMING) VQ_WARNING("Frame error ..\n");
        if (lsr & LSR_OVERRUN) VQ_WARNING("Overrun error ..\n");
        port->LatchedLsr = lsr;
        // The receive FIFO is emptied; the transmit FIFO keeps what it holds.
        WriteRegisterSync(
            port, kRegFcr,
            static_cast<UCHAR>(port->FcrBase | FCR_DMA_MODE | FCR_CLEAR_RX | FCR_ENABLE));
    }
    if (lsr & LSR_BREAK) {
        VQ_WARNING("Break error ..\n");
        SetDetectedEvents(port, EV_BREAK);
    }
}

void ProcessMSR(PDO_CONTEXT* port) {
    // Marks the span of MSR processing; set on entry and cleared only at the end.
    port->InProcessMsr = 1;
    const UCHAR msr = ReadRegister(port, kRegMsr);
    if (port->pMsrShadow != nullptr) *port->pMsrShadow = msr;
    ULONG events = 0;
    for (ULONG bit = 0; bit < 8; ++bit) {
        // Each set bit adds its event; for example an MSR of 0x11 (CTS changed, CTS now on) gives
        // EV_CTS and EV_CTSS.
        if (msr & (1U << bit)) events |= kMsrEvents[bit];
    }
    SetDetectedEvents(port, events);
    // OutFlowLines holds the MSR bits that must all be on before sending; 0 means no output
    // handshake, so transmission is kicked on every modem-status interrupt.
    const UCHAR required = port->OutFlowLines;
    if (required == 0) {
        KickTx(port);
    } else if ((msr & required) == required) {
        ClearHsFlags(port, HS_LINES_MISSING | HS_INITIAL_BLOCK);
        // With every required line present the blocks are cleared, but transmission is kicked only
        // when data is queued.
        if (port->PortInfo != nullptr && port->PortInfo->QOutCount != 0) KickTx(port);
    } else {
        SetHsFlags(port, HS_LINES_MISSING);
    }
    port->InProcessMsr = 0;
}

}  // namespace usbqsd
