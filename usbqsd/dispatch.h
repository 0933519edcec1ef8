#pragma once
// The I/O request dispatch routines. The ports are used through the serial port manager's
// port functions, never through I/O requests: these complete every request at once with
// success and no data. DispatchPower answers power requests.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchRead(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchWrite(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchQueryInfo(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchSetInfo(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchFlushBuffers(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchSystemControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchInternalDeviceControl(PDEVICE_OBJECT device, PIRP irp);

// Power requests. Port objects accept every one at once. The adapter follows system
// transitions with device requests, moves between D0 and D3, asks the device for remote
// wake-up on every return to D0 and refuses a query for a state deeper than it can wake
// from.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp);
// Device SET_POWER D0 of the adapter: the lower driver first, then remote wake-up.
NTSTATUS SerialSetPowerD0(FDO_CONTEXT* fdo, PIRP irp);
// Device SET_POWER D1..D3 of the adapter: arms wait-wake when allowed, then passes down.
NTSTATUS SerialSetPowerD3(FDO_CONTEXT* fdo, PIRP irp);
// Requests a wait-wake request for the adapter; STATUS_INVALID_DEVICE_STATE when one is
// pending or the adapter cannot wake the system.
NTSTATUS SerialSendWaitWake(FDO_CONTEXT* fdo);

}  // namespace usbqsd
