#pragma once
// The I/O request dispatch routines. The ports are used through the serial port manager's
// port functions, never through I/O requests: these complete every request at once with
// success and no data. DispatchPower answers power requests.
#include "platform/wdm/wdm.h"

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

// Port objects accept every power request at once; the adapter passes them to the bus.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp);

}  // namespace usbqsd
