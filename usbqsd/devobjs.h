#pragma once
// The routines that create, start, stop and delete the ports (the device objects' records
// are in contexts.h).
#include "platform/wdm/wdm.h"
#include "usbqsd/contexts.h"

namespace usbqsd {

// Creates one port per serial channel of a started adapter (NumPorts), with its slot,
// names, COM name and pipes, and adds them to PdoList.
NTSTATUS CreatePDOs(FDO_CONTEXT* fdo);
// Deletes every port of the adapter and frees their slots (at the adapter's removal).
void DeletePDOs(FDO_CONTEXT* fdo);

// Starts the port when the serial port manager opens it; success at once while Started.
NTSTATUS PdoStartDevice(PDO_CONTEXT* port);
// Stops the port when the serial port manager closes it; success at once when not Started.
NTSTATUS PdoStopDevice(PDO_CONTEXT* port);
// Tells the serial port manager, once, that the port is gone.
void PdoRemoveDevice(PDO_CONTEXT* port);
// Calls the record's remove routine, then unbinds the record from its port.
void CallVxdPortRemove(PORT_INFO* record);
// The port whose COM name the record names (ASCII letters compared without case), or null.
PDO_CONTEXT* FindPdoContextForPort(PORT_INFO* record);

}  // namespace usbqsd
