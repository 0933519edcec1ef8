#pragma once
// Status path of an adapter: the interrupt IN pipe shared by its ports.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Records the status pipe and resets the adapter's status path (stopped, one read in
// flight when started, no port open).
NTSTATUS usbInitFdoContext(FDO_CONTEXT* fdo, const USBD_PIPE_INFORMATION* pipe);
// Starts reading the status pipe (when the first port opens).
NTSTATUS StartStatusPipePolling(FDO_CONTEXT* fdo);
// Stops reading the status pipe (when the last port closes); always success.
NTSTATUS StopStatusPipePolling(FDO_CONTEXT* fdo);

}  // namespace usbqsd
