#pragma once
// Plug and play: the adapter's AddDevice, and the plug and play requests of the adapter
// (as function driver of the USB device) and of its ports (as their bus driver).
#include "platform/wdm/wdm.h"

namespace usbqsd {

// Creates the adapter's FDO and attaches it to the bus driver's stack.
NTSTATUS PnPAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
// Routes a plug and play request to FdoDispatchPnP or PdoDispatchPnP.
NTSTATUS DispatchPnP(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS FdoDispatchPnP(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS PdoDispatchPnP(PDEVICE_OBJECT device, PIRP irp);

}  // namespace usbqsd
