#pragma once
// The driver's VxD device block "USBQSD": the companion port driver of the serial port
// manager finds the driver through it and calls its three services.
#include "platform/wdm/wdm.h"

namespace usbqsd {

// Service numbers, in the order of the service table.
inline constexpr ULONG kServiceGetVersion = 0;
inline constexpr ULONG kServiceSharePortInfo = 1;
inline constexpr ULONG kServiceDelay = 2;

// Adds / removes the device block with the VMM; FALSE on failure.
BOOLEAN RegisterVxdDdb();
BOOLEAN UnregisterVxdDdb();

// Every system control message succeeds without doing anything.
void VQUSBSR_ControlProc(PVXD_REGS regs);
// 0x0400 in the low 16 bits of Eax.
void VQUSBSR_GetVersion(PVXD_REGS regs);
// Eax = a port record: stores the port function table and wdmPortOpenInit into it;
// returns 1 in the low 16 bits of Eax.
void VQUSBSR_SharePortInfo(PVXD_REGS regs);
// Eax = milliseconds to wait; returns 1 in the low 16 bits of Eax.
void VQUSBSR_Delay(PVXD_REGS regs);

}  // namespace usbqsd
