// Serial set-up of a port. The line settings sequences come with the line settings; so far
// a port opens with the FIFO control base value only.
#include "usbqsd/serfns.h"

namespace usbqsd {

NTSTATUS serInitDevice(PDO_CONTEXT* port) {
    port->FcrBase = 0xC0;
    return STATUS_SUCCESS;
}

NTSTATUS serStartDevice(PDO_CONTEXT* /*port*/) {
    return STATUS_SUCCESS;
}

NTSTATUS serStopDevice(PDO_CONTEXT* /*port*/) {
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
