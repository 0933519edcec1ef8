#pragma once
// Serial set-up of a port: line settings to the chip's registers at open and close.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Prepares the port's line settings at open.
NTSTATUS serInitDevice(PDO_CONTEXT* port);
// Programs the line settings into the chip.
NTSTATUS serStartDevice(PDO_CONTEXT* port);
// Quiets the line at close; always success.
NTSTATUS serStopDevice(PDO_CONTEXT* port);

}  // namespace usbqsd
