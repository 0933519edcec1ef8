// Transmit path of a port.
#include "usbqsd/bulkout.h"

#include <algorithm>
#include <cstring>

#include "usbqsd/genutils.h"
#include "usbqsd/serutils.h"

namespace usbqsd {

namespace {

// HSFlag bits that hold queued data, and those that hold everything.
constexpr UCHAR kDataHolds =
    HS_HOLD_DATA | HS_XON_DUE | HS_XOFF_RECEIVED | HS_LINES_MISSING | HS_BREAK;
// Unlike the other data holds, these two also stop the flow-control characters, because
// CheckReadyToTransmit tests them before it tries to send any XON.
constexpr UCHAR kAllHolds = HS_LINES_MISSING | HS_BREAK;

PDEVICE_OBJECT AdapterOf(PDO_CONTEXT* port) {
    // Every transfer of the port goes down the adapter's stack, not the port's own device object.
    return ParentOf(port)->TopOfStackDeviceObject;
}

// WriteWorkQueued counts the runs requested since the worker last looked: a request that
// arrives while the worker runs makes it look again before it ends.
void RequestWorker(PDO_CONTEXT* port) {
    // Only the request that moves the count from 0 to 1 queues the work item. Later requests only
    // raise the count, which makes a running worker loop once more. For example, the worker reads
    // 1, a KickTx raises the count to 2, and the compare-exchange against 1 fails.
    if (InterlockedIncrement(&port->WriteWorkQueued) == 1) {
        ExQueueWorkItem(&port->WriteWorkItem, DelayedWorkQueue);
    }
}

// Something waits to be sent: queued data or a due special character.
BOOLEAN TransmitDue(const PDO_CONTEXT* port) {
    return port->PortInfo->QOutCount != 0 || (HsFlags(port) & HS_XON_DUE) ||
           (RxStateBits(port) & RX_IMMEDIATE_DUE) || ReadUCharAcquire(&port->ForceOutChar) != 0;
}

// The free write packet, its request ready for another submission; null while the packet
// is on the wire.
COMMON_PACKET* TakeFreePacket(PDO_CONTEXT* port) {
    PLIST_ENTRY entry = ExfInterlockedRemoveHeadList(&port->WriteFreeList, &port->PortLock);
    if (entry == nullptr) return nullptr;
    COMMON_PACKET* packet = CONTAINING_RECORD(entry, COMMON_PACKET, Link);
    // The request comes back from WritePipeCompletion still owned by the driver, so it is reset
    // here before each new submission.
    IoReuseIrp(packet->Irp, STATUS_SUCCESS);
    return packet;
}

void AppendPending(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    ExfInterlockedInsertTailList(&port->WritePendingList, &packet->Link, &port->PortLock);
}

// One pass of the worker; TRUE when a data packet went out.
BOOLEAN SendReady(PDO_CONTEXT* port) {
    BOOLEAN sent = FALSE;
    // ScheduleWriteBulkPipe sets WriteBusy and only the completion clears it, so a pass normally
    // submits one transfer. A pass also ends when CheckReadyToTransmit sends a special character
    // instead of data.
    while (!port->WriteStop && !port->WriteBusy && CheckReadyToTransmit(port)) {
        COMMON_PACKET* packet = TakeFreePacket(port);
        // A null packet means a transfer is on the wire; its completion requests the worker again
        // if more is due.
        if (packet == nullptr) break;
        FillinWritePacket(packet);
        AppendPending(port, packet);
        ScheduleWriteBulkPipe(port, packet);
        sent = TRUE;
    }
    return sent;
}

}  // namespace

void KickTx(PDO_CONTEXT* port) {
    PORT_INFO* record = port->PortInfo;
    // Bit 0 of DiscardOutput empties the ring by moving the put index onto the get index.
    // Resetting CharCount restarts the ENQ/ETX count.
    if (record != nullptr && (record->DiscardOutput & 0x01)) {
        const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
        record->QOutCount = 0;
        record->QOutPut = record->QOutGet;
        KfReleaseSpinLock(&port->PortLock, irql);
        port->CharCount = 0;
    }
    // A closed port has no worker to run.
    if (port->WriteStop || record == nullptr) return;
    RequestWorker(port);
}

void WritePacketWorkitem(PVOID context) {
    auto* port = static_cast<PDO_CONTEXT*>(context);
    for (;;) {
        // The count is read before the pass, so a request that arrives during the pass makes the
        // compare-exchange below fail.
        const LONG requests = port->WriteWorkQueued;
        // NotifyNewEvents gets the events from before the pass, so it can tell which events this
        // pass added.
        const ULONG before = DetectedEvents(port);
        const BOOLEAN sent = port->PortInfo != nullptr && SendReady(port);
        NotifyNewEvents(port, before);
        VQ_TRACE("----- WritePacketWorkitem() Exited -----  WriteStatus = %d\n", sent ? 1 : 0);
        // The count is reset to 0 only if no request came in since it was read; the next
        // RequestWorker then queues the item again.
        if (InterlockedCompareExchange(&port->WriteWorkQueued, 0, requests) == requests) return;
    }
}

ULONG CheckReadyToTransmit(PDO_CONTEXT* port) {
    const DCB& dcb = DcbOf(port);
    const UCHAR h = HsFlags(port);
    const ULONG mode = dcb.BitMask & kHandshakeModes;
    if (h & kAllHolds) return 0;
    // With no handshake mode, a due XON (or HS_HOLD_DATA) sends XonChar in place of data and
    // clears XON_DUE and XOFF_SENT. In a handshake mode, HS_XON_DUE reaches the next test and only
    // holds data.
    if (mode == 0 && (h & (HS_XON_DUE | HS_HOLD_DATA))) {
        ClearHsFlags(port, HS_XON_DUE | HS_XOFF_SENT);
        ScheduleWriteSpecialChar(port, dcb.XonChar);
        return 0;
    }
    if (h & kDataHolds) return 0;
    // Special characters go out in a fixed order: XON, then ImmediateChar, then ForceOutChar. Each
    // one returns 0, so one call sends at most one of them.
    if (TakeRxState(port, RX_IMMEDIATE_DUE)) {
        ScheduleWriteSpecialChar(port, port->ImmediateChar);
        return 0;
    }
    if (const auto c = static_cast<UCHAR>(
            InterlockedExchange8(reinterpret_cast<CHAR volatile*>(&port->ForceOutChar), 0));
        c != 0) {
        ScheduleWriteSpecialChar(port, c);
        return 0;
    }
    // EV_TXEMPTY is set on every check that finds the queue empty.
    if (port->PortInfo->QOutCount == 0) {
        SetDetectedEvents(port, EV_TXEMPTY);
        return 0;
    }
    if (mode == 0) return 1;
    // ENQ/ETX handshake: after every XonLim + 1 packets the handshake character goes out
    // and data waits for the peer's answer.
    const ULONG count = port->CharCount++;
    // With XonLim 2, calls that see counts 0 and 1 let data go. The call that sees 2 sends
    // XoffChar and sets HS_XOFF_RECEIVED, which holds data from then on.
    if (count == dcb.XonLim) {
        port->CharCount = 0;
        SetHsFlags(port, HS_XOFF_RECEIVED);
        ScheduleWriteSpecialChar(port, dcb.XoffChar);
        return 0;
    }
    return 1;
}

void ScheduleWriteSpecialChar(PDO_CONTEXT* port, UCHAR character) {
    COMMON_PACKET* packet = TakeFreePacket(port);
    // While the packet is on the wire, the character is not sent and nothing is retried here.
    if (packet == nullptr) return;
    packet->Length = 1;
    PacketData(packet)[0] = character;
    AppendPending(port, packet);
    ScheduleWriteBulkPipe(port, packet);
}

void FillinWritePacket(COMMON_PACKET* packet) {
    auto* port = static_cast<PDO_CONTEXT*>(packet->Context);
    PORT_INFO* record = port->PortInfo;
    // The count is taken under the lock it was raised under, so that the queued bytes are
    // seen too.
    KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    // For example, TxPktSize 64, DataLen 64 and QOutCount 100 give n = 64.
    const ULONG n = std::min({port->TxPktSize, packet->DataLen, record->QOutCount});
    KfReleaseSpinLock(&port->PortLock, irql);
    packet->Length = n;
    // The copy may wrap around the ring. With QOutSize 256, QOutGet 240 and n 64: first is 16, so
    // 16 bytes come from offset 240 and 48 from the start, and QOutGet becomes 48. Without a wrap,
    // n − first is 0, and QOutGet advances by n.
    const ULONG first = std::min(n, record->QOutSize - record->QOutGet);
    std::memcpy(PacketData(packet), record->QOutAddr + record->QOutGet, first);
    std::memcpy(PacketData(packet) + first, record->QOutAddr, n - first);

    irql = KfAcquireSpinLock(&port->PortLock);
    record->QOutCount -= n;
    // With WriteTrigger 0 the unsigned test never holds, which turns the notification off.
    // ClaimNotifyBits makes the notification fire once until it is rearmed.
    const bool notify =
        record->QOutCount < port->WriteTrigger && ClaimNotifyBits(port, kTransmitNotified);
    KfReleaseSpinLock(&port->PortLock, irql);
    record->QOutGet = n - first != 0 ? n - first : record->QOutGet + n;
    if (record->QOutGet == record->QOutSize) record->QOutGet = 0;

    SetDetectedEvents(port, EV_TXCHARS);
    // The notification routine is called after PortLock is released.
    if (notify) CallNotifyProc(port, kNotifyTransmit);
}

NTSTATUS ScheduleWriteBulkPipe(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    // WriteBusy is set before the submission, so a worker pass cannot start a second transfer.
    port->WriteBusy = 1;
    BuildPipeTransfer(packet, port->BulkOutPipe, packet->Length, USBD_TRANSFER_DIRECTION_OUT);
    return SubmitPipeTransfer(AdapterOf(port), packet, WritePipeCompletion,
                              "ScheduleWriteBulkPipe");
}

NTSTATUS WritePipeCompletion(PDEVICE_OBJECT /*device*/, PIRP irp, PVOID context) {
    auto* packet = static_cast<COMMON_PACKET*>(context);
    auto* port = static_cast<PDO_CONTEXT*>(packet->Context);
    // A failed or short transfer is only logged; its bytes have already left the queue and are not
    // queued again.
    const ULONG moved = packet->Urb.UrbBulkOrInterruptTransfer.TransferBufferLength;
    if (!NT_SUCCESS(irp->IoStatus.Status)) {
        VQ_ERROR("#### WritePipeCompletion: IrpStatus=0x%08x, UrbStatus=0x%08x, BytesWrote=%d\n",
                 irp->IoStatus.Status, packet->Urb.UrbHeader.Status, moved);
        VQ_ERROR("WRITE PIPE ERROR. Is Device unplugged? ntStatus=x%X\n", irp->IoStatus.Status);
    } else if (moved < packet->Length) {
        VQ_ERROR("ERROR WritePipeCompletion() transmitted invalid data.\n");
    }
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    RemoveEntryList(&packet->Link);
    InsertTailList(&port->WriteFreeList, &packet->Link);
    port->WriteBusy = 0;
    KfReleaseSpinLock(&port->PortLock, irql);
    if (!port->WriteStop && port->PortInfo != nullptr && TransmitDue(port)) RequestWorker(port);
    // The request stays with the driver, so TakeFreePacket can reuse it.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS StartWritePipePolling(PDO_CONTEXT* port) {
    port->WriteBusy = 0;
    for (ULONG i = 0; i < port->WriteMaxPolls; ++i) {
        COMMON_PACKET* packet =
            AllocCommonPacket(ParentOf(port), port, port->TxPktSize, &port->WriteFreeList,
                              &port->PortLock, &port->UsbWriteBlankCount);
        if (packet == nullptr) {
            VQ_ERROR("ERROR AllocCommonPacket() alloc FAILED for WritePacket\n");
            // This return skips the WriteStop reset below, so the path is not opened.
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        packet->Signature = WRITE_PACKET_SIG;
    }
    port->WriteStop = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StopWritePipePolling(PDO_CONTEXT* port) {
    VQ_TRACE("StopWritePipePolling(): UsbWriteBlankCount = %d\n", port->UsbWriteBlankCount);
    // WriteStop is set first, so KickTx and the completion stop requesting the worker while the
    // port closes.
    port->WriteStop = 1;
    CancelPendingPackets(&port->WritePendingList, &port->PortLock);
    // The worker may not run on a port that goes away.
    for (ULONG i = 0; i < kStopWaitSteps && port->WriteWorkQueued != 0; ++i) {
        // The wait is bounded at kStopWaitSteps × kStopWaitStepMs; after that the packets are
        // freed even if WriteWorkQueued is still nonzero.
        DelayMs(kStopWaitStepMs);
    }
    while (PLIST_ENTRY entry =
               ExfInterlockedRemoveHeadList(&port->WriteFreeList, &port->PortLock)) {
        FreeCommonPacket(CONTAINING_RECORD(entry, COMMON_PACKET, Link), TRUE, &port->PortLock,
                         &port->UsbWriteBlankCount);
    }
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
