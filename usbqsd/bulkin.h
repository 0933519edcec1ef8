#pragma once
// Receive path of a port: read transfers kept in flight on the bulk IN pipe, the worker
// that runs received bytes through the line discipline into the receive queue of the
// port's record, input flow control and the receive notification.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

// Puts ReadMaxPolls read transfers of RxPktSize bytes in flight.
// STATUS_INSUFFICIENT_RESOURCES when a packet cannot be made.
NTSTATUS StartReadPipePolling(PDO_CONTEXT* port);
// Stops reception and cancels every read in flight; always success.
NTSTATUS StopReadPipePolling(PDO_CONTEXT* port);

// A read packet on ReadPendingList, or null.
COMMON_PACKET* AllocReadPacket(PDO_CONTEXT* port);
// Frees a read packet that is on no list.
void FreeReadPacket(PDO_CONTEXT* port, COMMON_PACKET* packet);
// Submits the packet (on ReadPendingList) as a bulk IN transfer.
NTSTATUS ScheduleReadBulkPipe(PDO_CONTEXT* port, COMMON_PACKET* packet);
// Completion routine of every read transfer (DISPATCH_LEVEL): hands the packet to the
// worker.
NTSTATUS ReadPipeCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
// The worker: processes and resubmits completed reads (PASSIVE_LEVEL).
void ReadPacketWorkitem(PVOID context);
// The line discipline for the received bytes of one packet.
void ProcessReadPacket(COMMON_PACKET* packet);

// Sends a flow-control character ahead of queued data (nothing while the transmit path
// is stopped).
void ForceOut(PDO_CONTEXT* port, UCHAR character);
// Releases input flow control: raises the dropped lines, owes the peer an XON.
void SendXon(PDO_CONTEXT* port);

}  // namespace usbqsd
