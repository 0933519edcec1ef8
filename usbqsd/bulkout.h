#pragma once
// Transmit path of a port: one write packet that carries, one transfer at a time, the
// flow-control characters and the data of the port's transmit queue to the bulk OUT pipe;
// the holds of flow control, modem lines and breaks; the transmit notification.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

// Makes the port's write packets (WriteMaxPolls of TxPktSize bytes) and opens the path.
// STATUS_INSUFFICIENT_RESOURCES when a packet cannot be made.
NTSTATUS StartWritePipePolling(PDO_CONTEXT* port);
// Stops transmission, cancels the transfer in flight, frees the packets; always success.
NTSTATUS StopWritePipePolling(PDO_CONTEXT* port);

// Requests a worker run (callable at DISPATCH_LEVEL).
void KickTx(PDO_CONTEXT* port);
// The worker: sends what is ready (PASSIVE_LEVEL).
void WritePacketWorkitem(PVOID context);
// 1 when queued data may go out now; 0 when nothing may, or a special character went out
// instead.
ULONG CheckReadyToTransmit(PDO_CONTEXT* port);
// Sends one character in the free write packet.
void ScheduleWriteSpecialChar(PDO_CONTEXT* port, UCHAR character);
// Moves queued data into the packet.
void FillinWritePacket(COMMON_PACKET* packet);
// Submits the packet (on WritePendingList) as a bulk OUT transfer.
NTSTATUS ScheduleWriteBulkPipe(PDO_CONTEXT* port, COMMON_PACKET* packet);
// Completion routine of the write transfer (DISPATCH_LEVEL).
NTSTATUS WritePipeCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);

}  // namespace usbqsd
