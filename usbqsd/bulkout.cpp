// Transmit path of a port. The write packets and the worker that moves the transmit queue
// to the bulk OUT pipe come with the serial data paths; so far the path only follows the
// port's open and close.
#include "usbqsd/bulkout.h"

namespace usbqsd {

NTSTATUS StartWritePipePolling(PDO_CONTEXT* port) {
    port->WriteStop = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StopWritePipePolling(PDO_CONTEXT* port) {
    port->WriteStop = 1;
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
