#pragma once
// The machine's own serial ports in the serial device map, as the system's serial driver
// enters them at boot on the original platform. The driver names its ports after the
// numbers the map leaves free, so that none of them gets the COM number of an on-board
// UART (which port discovery gives to the UART: a driver port called COM1 beside ttyS0
// could not be reached), and the configuration utility marks those numbers "(In Use)".
//
// The entries are named "\Device\<device>" (ttyS0 -> "\Device\ttyS0" = "COM1"); those of
// an earlier run are replaced, the driver's own entries stay.
#include "platform/ports/port_discovery.h"
#include "platform/registry/registry_store.h"

namespace usbqsd::host {

// The on-board UARTs that `discovery` finds go into the map. False when the store could
// not be written (the driver then names its ports without them).
bool EnterMachinePorts(platform::registry::RegistryStore& store,
                       const platform::ports::PortDiscovery& discovery);

}  // namespace usbqsd::host
