// Receive path of a port. The transfers on the bulk IN pipe and the line discipline that
// fills the receive queue come with the serial data paths; so far the pipe only follows
// the port's open and close.
#include "usbqsd/bulkin.h"

namespace usbqsd {

NTSTATUS StartReadPipePolling(PDO_CONTEXT* port) {
    port->ReadStop = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StopReadPipePolling(PDO_CONTEXT* port) {
    port->ReadStop = 1;
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
