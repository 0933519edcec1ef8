#pragma once
// Status path of an adapter: the interrupt IN pipe shared by its ports, read while any
// port is open. Each 5-byte status packet holds one interrupt identification per port;
// line status becomes comm errors and events, modem status the modem status shadow,
// events and the hold or release of hardware output flow control.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

// Bytes of a status packet.
inline constexpr ULONG kStatusPacketBytes = 5;

// Records the status pipe and resets the adapter's status path (stopped, one read in
// flight when started, no port open).
NTSTATUS usbInitFdoContext(FDO_CONTEXT* fdo, const USBD_PIPE_INFORMATION* pipe);
// Puts StatusMaxPolls status reads in flight (when the first port opens).
NTSTATUS StartStatusPipePolling(FDO_CONTEXT* fdo);
// Stops reading the status pipe and cancels the reads in flight (when the last port
// closes); always success.
NTSTATUS StopStatusPipePolling(FDO_CONTEXT* fdo);

NTSTATUS ScheduleReadInterruptPipe(FDO_CONTEXT* fdo, COMMON_PACKET* packet);
// Completion routine of the status reads (DISPATCH_LEVEL).
NTSTATUS StatusPipeCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
// The worker: decodes and resubmits completed status reads (PASSIVE_LEVEL).
void StatusPacketWorkitem(PVOID context);
// Hands each started port its byte of the packet.
void SerialISR(COMMON_PACKET* packet);
// Line status interrupt: errors latched for the receive path, break event.
void ProcessLSR(PDO_CONTEXT* port);
// Modem status interrupt: shadow, events, hardware output flow control.
void ProcessMSR(PDO_CONTEXT* port);

}  // namespace usbqsd
