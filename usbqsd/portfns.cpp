// Port functions of the serial port manager.
#include "usbqsd/portfns.h"

#include "usbqsd/genutils.h"

namespace usbqsd {

// No port function is offered yet: every slot is empty.
const PORT_FUNCTIONS PortFunctionTable = {};

BOOLEAN wdmPortOpenInit(PORT_INFO* record) {
    VQ_TRACE("wdmPortOpenInit()...\n");
    PDO_CONTEXT* port = FindPdoContextForPort(record);
    if (port == nullptr) return FALSE;
    record->PdoContext = port;
    port->PortInfo = record;
    return NT_SUCCESS(PdoStartDevice(port)) ? TRUE : FALSE;
}

}  // namespace usbqsd
