#pragma once
// Serial set-up of a port: the line settings (DCB) of its record turned into register
// traffic to the chip, at open, at every change of the settings and at close, and the
// flow-control state the data paths derive from them.
//
// The sequences run synchronously at PASSIVE_LEVEL and pause 10 ms after every step, so
// that the register worker drains the queued UART accesses in between.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/portfns.h"

namespace usbqsd {

// Change mask bits of the line settings (which fields changed).
inline constexpr ULONG kChangeBaudRate = 0x00001;
inline constexpr ULONG kChangeBitMask = 0x00002;
inline constexpr ULONG kChangeParity = 0x00004;  // also XonLim
inline constexpr ULONG kChangeByteSize = 0x00010;
inline constexpr ULONG kChangeStopBits = 0x00040;
inline constexpr ULONG kChangeTimeouts = 0x0E000;  // RlsTimeout, CtsTimeout, DsrTimeout
inline constexpr ULONG kChangeAll = 0xFFFFFFFF;

// Prepares a port at open: FIFO control base value and InitDcb. Success.
NTSTATUS serInitDevice(PDO_CONTEXT* port);
// Default line settings (8N1, no flow control) and notification fields in the record, and
// the rate read from the UART's divisor latch.
void InitDcb(PDO_CONTEXT* port);
// Resets the UART and programs the whole line settings.
NTSTATUS serStartDevice(PDO_CONTEXT* port);
// Discards input, lets the transmit queue drain (up to a second), drops DTR and RTS and
// disables the UART's interrupts. Success.
NTSTATUS serStopDevice(PDO_CONTEXT* port);

// Checks the fields of `dcb` named by `mask`: 0, or -5 (stop bits, parity), -11 (data
// bits), -12 (rate).
LONG CheckState(PDO_CONTEXT* port, const DCB* dcb, ULONG mask);
// Programs the record's line settings: BeginSetState, then EndSetState for the fields of
// `change_mask`. The port's LastStatus.
NTSTATUS WriteCommDcbState(PDO_CONTEXT* port, ULONG change_mask);
// Receive disabled, interrupts off, FIFOs reset, MCR, LCR and MSR fetched.
void BeginSetState(PDO_CONTEXT* port);
// Registry options, line format, rate, modem control and flow-control state; interrupts
// and reception on again.
void EndSetState(PDO_CONTEXT* port, ULONG change_mask);

}  // namespace usbqsd
