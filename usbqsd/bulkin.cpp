// Receive path of a port.
#include "usbqsd/bulkin.h"

#include "usbqsd/bulkout.h"
#include "usbqsd/genutils.h"
#include "usbqsd/serutils.h"

namespace usbqsd {

namespace {

PDEVICE_OBJECT AdapterOf(PDO_CONTEXT* port) {
    return ParentOf(port)->TopOfStackDeviceObject;
}

void AppendPending(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    ExfInterlockedInsertTailList(&port->ReadPendingList, &packet->Link, &port->PortLock);
}

COMMON_PACKET* TakeDone(PDO_CONTEXT* port) {
    PLIST_ENTRY entry = ExfInterlockedRemoveHeadList(&port->ReadDoneList, &port->PortLock);
    return entry != nullptr ? CONTAINING_RECORD(entry, COMMON_PACKET, Link) : nullptr;
}

BOOLEAN DoneListEmpty(PDO_CONTEXT* port) {
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    const BOOLEAN empty = IsListEmpty(&port->ReadDoneList);
    KfReleaseSpinLock(&port->PortLock, irql);
    return empty;
}

// The first packet of the pending list, or null.
// A completed read: processed and submitted again, or freed when the pipe stops or the
// transfer failed.
void HandleCompletedRead(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    VQ_ASSERT(packet->Signature == READ_PACKET_SIG);
    if (ReadUCharAcquire(&port->ReadStop)) {
        FreeReadPacket(port, packet);
        return;
    }
    const NTSTATUS status = packet->Irp->IoStatus.Status;
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("READ PIPE ERROR. Is Device unplugged? ntStatus=x%X\n", status);
        FreeReadPacket(port, packet);
        return;
    }
    packet->Length = packet->Urb.UrbBulkOrInterruptTransfer.TransferBufferLength;
    if (packet->Length == 0) {
        VQ_WARNING("ERROR ReadPipeCompletion() received invalid data.\n");
    } else {
        ProcessReadPacket(packet);
    }
    ScheduleReadBulkPipe(port, packet);
}

// Drops the input flow lines (DTR/RTS) when the receive queue fills.
void DropInFlowLines(PDO_CONTEXT* port) {
    if (port->LastStatus >= 0) {
        const UCHAR lines = port->InFlowLines;
        WriteRegisterSync(port, kRegMcr, static_cast<UCHAR>(ReadRegister(port, kRegMcr) & ~lines));
        if (NT_SUCCESS(port->LastStatus)) {
            port->SyncShadow[kRegMcr] = static_cast<UCHAR>(ReadRegister(port, kRegMcr) & ~lines);
        }
    }
    SetHsFlags(port, HS_LINES_DROPPED);
}

void RaiseInFlowLines(PDO_CONTEXT* port) {
    if (port->LastStatus >= 0) {
        const UCHAR lines = port->InFlowLines;
        WriteRegisterSync(port, kRegMcr, static_cast<UCHAR>(ReadRegister(port, kRegMcr) | lines));
        if (NT_SUCCESS(port->LastStatus)) {
            port->SyncShadow[kRegMcr] = static_cast<UCHAR>(ReadRegister(port, kRegMcr) | lines);
        }
    }
    ClearHsFlags(port, HS_LINES_DROPPED);
}

// One received byte through the line discipline.
void ReceiveByte(PDO_CONTEXT* port, UCHAR c, UCHAR errors) {
    PORT_INFO* record = port->PortInfo;
    const DCB& dcb = record->Dcb;
    if (record->QInCount >= record->QInSize || (RxStateBits(port) & RX_EOF_SEEN)) {
        AddCommErrors(record, CE_RXOVER);
        VQ_WARNING("OVERRUN error .. \n");
        return;
    }
    if ((errors & LSR_PARITY) && (dcb.BitMask & fPErrChar)) {
        VQ_WARNING("PARITY error .. \n");
        c = dcb.ErrorChar;
    } else {
        c &= port->DataMask;
        if (c == 0 && (dcb.BitMask & fNullStrip)) return;
        if (!(dcb.BitMask & fBinary) && c == dcb.EofChar) {
            SetRxState(port, RX_EOF_SEEN);
            return;
        }
        if (dcb.BitMask & fOutX) {
            if (c == dcb.XoffChar) {
                VQ_TRACE("Xoff received .. \n");
                SetHsFlags(port, HS_XOFF_RECEIVED);
                if ((dcb.BitMask & kHandshakeModes) && record->QInCount <= dcb.XonLim) {
                    ClearHsFlags(port, HS_XON_DUE | HS_XOFF_RECEIVED | HS_XOFF_SENT);
                    ForceOut(port, dcb.XonChar);
                }
                return;
            }
            if (c == dcb.XonChar) {
                VQ_TRACE("Xon received .. \n");
                ClearHsFlags(port, HS_XOFF_RECEIVED);
                KickTx(port);
                return;
            }
        }
    }
    if (c == dcb.EvtChar1) SetDetectedEvents(port, EV_RXFLAG);
    if (port->PortFlags & PF_DISCARD_INPUT) return;

    record->QInAddr[record->QInPut] = c;
    record->QInPut = record->QInPut + 1 == record->QInSize ? 0 : record->QInPut + 1;
    KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    const ULONG count = ++record->QInCount;
    bool notify = false;
    if (count >= port->ReadTrigger) {
        notify = ClaimNotifyBits(port, kReceiveNotified);
    } else {
        ClearNotifyBits(port, kReceiveNotified);
    }
    KfReleaseSpinLock(&port->PortLock, irql);

    if (count >= port->XoffThreshold && !(HsFlags(port) & (HS_LINES_DROPPED | HS_XOFF_SENT))) {
        if (port->InFlowLines != 0) DropInFlowLines(port);
        if (dcb.BitMask & fInX) {
            SetHsFlags(port, HS_XOFF_SENT);
            ForceOut(port, dcb.XoffChar);
        }
        // The read port function may have emptied the queue while the lines were being
        // dropped (several register accesses) and found nothing to release then. The count
        // is read under the lock it is lowered under: a read that finished before this
        // look sees the flags set above, one that did not is seen here.
        irql = KfAcquireSpinLock(&port->PortLock);
        const bool emptied = record->QInCount <= dcb.XonLim;
        KfReleaseSpinLock(&port->PortLock, irql);
        if (emptied) SendXon(port);
    }
    if (notify) CallNotifyProc(port, kNotifyReceive);
}

}  // namespace

COMMON_PACKET* AllocReadPacket(PDO_CONTEXT* port) {
    COMMON_PACKET* packet =
        AllocCommonPacket(ParentOf(port), port, port->RxPktSize, &port->ReadPendingList,
                          &port->PortLock, &port->UsbReadInProgressCount);
    if (packet == nullptr) {
        VQ_ERROR("ERROR AllocCommonPacket() alloc FAILED for ReadPacket\n");
        return nullptr;
    }
    packet->Signature = READ_PACKET_SIG;
    return packet;
}

void FreeReadPacket(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    FreeCommonPacket(packet, TRUE, &port->PortLock, &port->UsbReadInProgressCount);
}

NTSTATUS ScheduleReadBulkPipe(PDO_CONTEXT* port, COMMON_PACKET* packet) {
    // The request is made ready before the packet joins the pending list, where a stop may
    // cancel it at any moment.
    IoReuseIrp(packet->Irp, STATUS_SUCCESS);
    BuildPipeTransfer(packet, port->BulkInPipe, packet->DataLen,
                      USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK);
    AppendPending(port, packet);
    return SubmitPipeTransfer(AdapterOf(port), packet, ReadPipeCompletion, "ScheduleReadBulkPipe");
}

NTSTATUS ReadPipeCompletion(PDEVICE_OBJECT /*device*/, PIRP /*irp*/, PVOID context) {
    auto* packet = static_cast<COMMON_PACKET*>(context);
    auto* port = static_cast<PDO_CONTEXT*>(packet->Context);
    const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
    RemoveEntryList(&packet->Link);
    InsertTailList(&port->ReadDoneList, &packet->Link);
    KfReleaseSpinLock(&port->PortLock, irql);
    if (InterlockedExchange(&port->ReadWorkQueued, 1) == 0) {
        ExQueueWorkItem(&port->ReadWorkItem, DelayedWorkQueue);
    }
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void ReadPacketWorkitem(PVOID context) {
    auto* port = static_cast<PDO_CONTEXT*>(context);
    for (;;) {
        const ULONG before = DetectedEvents(port);
        while (COMMON_PACKET* packet = TakeDone(port)) HandleCompletedRead(port, packet);
        NotifyNewEvents(port, before);
        VQ_TRACE("----- ReadPacketWorkitem() exited -----\n");
        InterlockedExchange(&port->ReadWorkQueued, 0);
        // A read that completed after the list was last seen empty found the worker still
        // marked as queued: take it on here.
        if (DoneListEmpty(port) || InterlockedExchange(&port->ReadWorkQueued, 1) != 0) return;
    }
}

void ProcessReadPacket(COMMON_PACKET* packet) {
    auto* port = static_cast<PDO_CONTEXT*>(packet->Context);
    PORT_INFO* record = port->PortInfo;
    // Without the serial port manager's record there is no queue to receive into.
    if (record == nullptr) return;
    if (port->pLastReceiveTime != nullptr) *port->pLastReceiveTime = VMM_GetLastUpdatedSystemTime();
    const UCHAR errors = port->LatchedLsr;
    if (errors != 0) {
        AddCommErrors(record, errors & port->LsrErrorMask);
        port->LatchedLsr = 0;
    }
    SetDetectedEvents(port, EV_RXCHAR);
    const PUCHAR data = PacketData(packet);
    for (ULONG i = 0; i < packet->Length; ++i) ReceiveByte(port, data[i], errors);
}

NTSTATUS StartReadPipePolling(PDO_CONTEXT* port) {
    WriteUCharRelease(&port->ReadStop, 0);
    for (ULONG i = 0; i < port->ReadMaxPolls; ++i) {
        COMMON_PACKET* packet = AllocReadPacket(port);
        if (packet == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        // Made on the pending list; it joins it again when submitted.
        const KIRQL irql = KfAcquireSpinLock(&port->PortLock);
        RemoveEntryList(&packet->Link);
        KfReleaseSpinLock(&port->PortLock, irql);
        ScheduleReadBulkPipe(port, packet);
    }
    return STATUS_SUCCESS;
}

NTSTATUS StopReadPipePolling(PDO_CONTEXT* port) {
    VQ_TRACE("StopReadPipePolling(): UsbReadInProgressCount = %d\n",
             ReadAcquire(&port->UsbReadInProgressCount));
    // The read work item and the completion routine look at the flag on other threads.
    WriteUCharRelease(&port->ReadStop, 1);
    CancelPendingPackets(&port->ReadPendingList, &port->PortLock);
    // The worker frees the cancelled reads; the port may not go away before it has.
    for (ULONG i = 0;
         i < kStopWaitSteps && (ReadAcquire(&port->UsbReadInProgressCount) != 0 ||
                                ReadAcquire(&port->ReadWorkQueued) != 0 || !DoneListEmpty(port));
         ++i) {
        DelayMs(kStopWaitStepMs);
    }
    return STATUS_SUCCESS;
}

void ForceOut(PDO_CONTEXT* port, UCHAR character) {
    if (port->WriteStop) return;
    WriteUCharRelease(&port->ForceOutChar, character);
    KickTx(port);
}

void SendXon(PDO_CONTEXT* port) {
    if (!(HsFlags(port) & (HS_LINES_DROPPED | HS_XOFF_SENT))) return;
    if (port->InFlowLines != 0) RaiseInFlowLines(port);
    if (HsFlags(port) & HS_XOFF_SENT) {
        SetHsFlags(port, HS_XON_DUE);
        ClearHsFlags(port, HS_XOFF_SENT);
        KickTx(port);
    }
}

}  // namespace usbqsd
