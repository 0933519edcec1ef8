#pragma once
// The port functions the serial port manager calls for every open port, the table that
// VQUSBSR_SharePortInfo hands out, the open routine, the notifications and the control
// codes of the configuration utility. The port record, its DCB and the table's layout are
// the serial port manager's (platform/vcomm/port_info.h).
#include "platform/vcomm/port_info.h"
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

using ::COMMPROP;
using ::DCB;
using ::kPortFunctionCount;
using ::PORT_FUNCTIONS;
using ::PORT_INFO;
using ::PPORT_OPEN_INIT;
using ::PPORT_REMOVE;

// Control codes of the configuration utility (DeviceIOCtl).
inline constexpr ULONG IOCTL_SERIAL_GET_MCR = 0x3C;
inline constexpr ULONG IOCTL_SERIAL_SET_MCR = 0x3D;
inline constexpr ULONG IOCTL_SERIAL_GET_MSR = 0x3E;
inline constexpr ULONG IOCTL_SERIAL_GET_IN_VAL = 0x3F;
inline constexpr ULONG IOCTL_SERIAL_COM_CHANGE_VELQUIN = 0x41;

// Last-error code of an unsupported escape function.
inline constexpr LONG kErrorUnsupportedEscape = -20;

extern const PORT_FUNCTIONS PortFunctionTable;

// Binds the record to the port of its name and starts the port. FALSE when no port has
// that name or the start failed.
BOOLEAN wdmPortOpenInit(PORT_INFO* record);

BOOLEAN wdmPortSetState(PORT_INFO* record, const DCB* dcb, ULONG change_mask);
BOOLEAN wdmPortGetState(PORT_INFO* record, DCB* dcb);
BOOLEAN wdmPortSetup(PORT_INFO* record, PUCHAR rx_queue, ULONG rx_size, PUCHAR tx_queue,
                     ULONG tx_size);
BOOLEAN wdmPortTransmitChar(PORT_INFO* record, UCHAR character);
BOOLEAN wdmPortClose(PORT_INFO* record);
BOOLEAN wdmPortGetQueueStatus(PORT_INFO* record, ULONG status[3]);
BOOLEAN wdmPortClearError(PORT_INFO* record, ULONG status[3], PULONG errors);
BOOLEAN wdmPortSetModemStatusShadow(PORT_INFO* record, PUCHAR shadow);
BOOLEAN wdmPortGetProperties(PORT_INFO* record, COMMPROP* properties);
BOOLEAN wdmPortEscapeFunction(PORT_INFO* record, ULONG function, ULONG_PTR argument, PULONG output);
BOOLEAN wdmPortPurge(PORT_INFO* record, ULONG which);
BOOLEAN wdmPortSetEventMask(PORT_INFO* record, ULONG mask, PULONG events);
BOOLEAN wdmPortGetEventMask(PORT_INFO* record, ULONG clear_mask, PULONG events);
BOOLEAN wdmPortWrite(PORT_INFO* record, const UCHAR* buffer, ULONG count, PULONG written);
BOOLEAN wdmPortRead(PORT_INFO* record, PUCHAR buffer, ULONG count, PULONG read);
BOOLEAN wdmPortEnableNotification(PORT_INFO* record, PNOTIFY_PROC routine, ULONG reference_data);
BOOLEAN wdmPortSetReadCallBack(PORT_INFO* record, ULONG trigger, PNOTIFY_PROC routine,
                               ULONG reference_data);
BOOLEAN wdmPortSetWriteCallBack(PORT_INFO* record, ULONG trigger, PNOTIFY_PROC routine,
                                ULONG reference_data);
BOOLEAN wdmPortGetModemStatus(PORT_INFO* record, PULONG status);
BOOLEAN wdmPortGetWin32Error(PORT_INFO* record, PULONG error);
BOOLEAN wdmPortDeviceIOCtl(PORT_INFO* record, ULONG code, PVOID input, ULONG input_size,
                           PVOID output, ULONG output_size, PULONG returned);

}  // namespace usbqsd
