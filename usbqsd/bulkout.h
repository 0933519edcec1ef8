#pragma once
// Transmit path of a port (bulk OUT pipe).
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Makes the port's write packets and opens the transmit path.
NTSTATUS StartWritePipePolling(PDO_CONTEXT* port);
// Stops transmission; always success.
NTSTATUS StopWritePipePolling(PDO_CONTEXT* port);

}  // namespace usbqsd
