#pragma once
// Receive path of a port (bulk IN pipe).
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Starts reception on the port's bulk IN pipe.
NTSTATUS StartReadPipePolling(PDO_CONTEXT* port);
// Stops reception; always success.
NTSTATUS StopReadPipePolling(PDO_CONTEXT* port);

}  // namespace usbqsd
