#pragma once
// USB set-up of the adapter and its ports: descriptors and configuration selection, the
// assignment of pipes and UARTs to ports, the per-port set-up at creation and at every
// open, starting and stopping a port's transfers, and the remote wake-up request.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Reads the device and configuration descriptors and selects the configuration with its
// first interface; stops at the first failure. Earlier copies are replaced.
NTSTATUS usbInit(FDO_CONTEXT* fdo);
NTSTATUS GetDeviceDescriptor(FDO_CONTEXT* fdo);
NTSTATUS GetConfigDescriptor(FDO_CONTEXT* fdo);
NTSTATUS SelectConfiguration(FDO_CONTEXT* fdo);
// Frees the descriptor copies and the interface information.
void FreeUsbDescriptors(FDO_CONTEXT* fdo);

// The index in InterfaceInfo of the bulk IN pipe of the port with index `i` (0-based, in
// creation order); its bulk OUT pipe follows. A two-port adapter's second port uses the
// pipes of the third UART.
ULONG FirstPipeOfPort(const FDO_CONTEXT* fdo, ULONG i);

// Sets the port's pipe handles from the adapter's current InterfaceInfo.
void AssignPortPipes(PDO_CONTEXT* port, ULONG i);
// Per-port set-up at creation: pipes, UART and port numbers, packet sizes, mode register.
NTSTATUS usbInitPdoDevice(PDO_CONTEXT* port, ULONG i);
// Per-port set-up at every open: locks, lists, work items, the port's registry values and
// the debug level.
NTSTATUS usbInitPdoContext(PDO_CONTEXT* port);
// Counts the port as open (starting the status pipe for the first) and starts its receive
// and transmit pipes.
NTSTATUS usbStartPdoDevice(PDO_CONTEXT* port);
// Refuses further vendor requests, stops the port's pipes and register queue, and uncounts
// the port (stopping the status pipe after the last).
NTSTATUS usbStopPdoDevice(PDO_CONTEXT* port);

// Sends SET_FEATURE(DEVICE_REMOTE_WAKEUP) to the adapter without waiting for it.
NTSTATUS RemoteSetFeature(FDO_CONTEXT* fdo);

}  // namespace usbqsd
