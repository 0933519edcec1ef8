#pragma once
// Helpers shared by the line settings and the serial data paths: the rate tables, the modem
// lines that carry time-outs, the detected-events word and the notification routines of the
// serial port manager. The chip's registers are named in uart_registers.h and
// chip_registers.h, the bits of the port's record in contexts.h.
#include "platform/wdm/wdm.h"
#include "usbqsd/chip_registers.h"
#include "usbqsd/contexts.h"
#include "usbqsd/portfns.h"
#include "usbqsd/uart_registers.h"

namespace usbqsd {

// Notification codes of the serial port manager.
inline constexpr ULONG kNotifyReceive = CN_RECEIVE;
inline constexpr ULONG kNotifyTransmit = CN_TRANSMIT;
inline constexpr ULONG kNotifyEvent = CN_EVENT;

// The BitMask bits of the two handshake modes, which the driver treats alike.
inline constexpr ULONG kHandshakeModes = fEnqAck | fEtxAck;

// Detected events.
inline constexpr ULONG EV_RXCHAR = 0x0001;
inline constexpr ULONG EV_RXFLAG = 0x0002;
inline constexpr ULONG EV_TXEMPTY = 0x0004;
inline constexpr ULONG EV_CTS = 0x0008;   // CTS changed
inline constexpr ULONG EV_DSR = 0x0010;   // DSR changed
inline constexpr ULONG EV_RLSD = 0x0020;  // DCD changed
inline constexpr ULONG EV_BREAK = 0x0040;
inline constexpr ULONG EV_ERR = 0x0080;
inline constexpr ULONG EV_RING = 0x0100;    // RI went off
inline constexpr ULONG EV_CTSS = 0x0400;    // CTS is on
inline constexpr ULONG EV_DSRS = 0x0800;    // DSR is on
inline constexpr ULONG EV_RLSDS = 0x1000;   // DCD is on
inline constexpr ULONG EV_RINGTE = 0x2000;  // RI is on
inline constexpr ULONG EV_TXCHARS = 0x4000;

// Comm error bits.
inline constexpr ULONG CE_RXOVER = 0x0001;
inline constexpr ULONG CE_CTSTO = 0x0020;   // a write refused: CTS missing
inline constexpr ULONG CE_DSRTO = 0x0040;   // DSR missing
inline constexpr ULONG CE_RLSDTO = 0x0080;  // DCD missing
inline constexpr ULONG CE_TXFULL = 0x0100;

// First rate index: a BaudRate of 0xFF10 + k names entry k of the rate index table.
inline constexpr ULONG kRateIndexBase = 0xFF10;
// The divisor (of 115200) of rate index k; 0 when unsupported.
USHORT GetDivisorFromIndex(ULONG k);
BOOLEAN IsHighRate(ULONG rate);
// The divisor latch value and the clock field of a rate given in bit/s.
void ClockForRate(ULONG rate, USHORT* divisor, UCHAR* clock_field);
// The high rate that replaces a low one when the port maps low rates high; the rate
// itself otherwise.
ULONG LowToHighRate(ULONG rate);
// The transfer size that keeps one transfer short at a low rate `rate` (1..3 bytes).
ULONG LowRatePacketSize(ULONG rate);

// The modem lines whose time-out equals `value`: MSR_DCD for RlsTimeout, MSR_CTS for
// CtsTimeout, MSR_DSR for DsrTimeout, or-ed.
UCHAR CheckTimeouts(const DCB* dcb, ULONG value);

// The line settings of the port's record.
inline DCB& DcbOf(PDO_CONTEXT* port) {
    return port->PortInfo->Dcb;
}

// The detected-events word and NotifyState change on the port's caller and on the driver's
// threads at once: their bits are set and cleared with interlocked operations, so that no
// thread's change is lost.

// The detected-events word (0 when the port has no record).
ULONG DetectedEvents(const PDO_CONTEXT* port);
// Or-s `events` into the detected-events word.
void SetDetectedEvents(PDO_CONTEXT* port, ULONG events);
// Clears the bits of the detected-events word that `keep` does not have.
void KeepDetectedEvents(PDO_CONTEXT* port, ULONG keep);

inline bool NotifyBitsSet(const PDO_CONTEXT* port, UCHAR bits) {
    return (ReadUCharAcquire(&port->NotifyState) & bits) != 0;
}
inline void SetNotifyBits(PDO_CONTEXT* port, UCHAR bits) {
    InterlockedOr8(reinterpret_cast<CHAR volatile*>(&port->NotifyState), static_cast<CHAR>(bits));
}
inline void ClearNotifyBits(PDO_CONTEXT* port, UCHAR bits) {
    InterlockedAnd8(reinterpret_cast<CHAR volatile*>(&port->NotifyState), static_cast<CHAR>(~bits));
}
// Sets `bits`; true when none of them was set before. The receive and transmit marks are
// claimed under PortLock together with the queue count they follow, and cleared under it
// by whoever moves the count back across the trigger: a read or write that came between
// the count and the mark would otherwise leave the next crossing unannounced.
inline bool ClaimNotifyBits(PDO_CONTEXT* port, UCHAR bits) {
    const auto before = static_cast<UCHAR>(InterlockedOr8(
        reinterpret_cast<CHAR volatile*>(&port->NotifyState), static_cast<CHAR>(bits)));
    return (before & bits) == 0;
}
// HSFlag and RxState too change on three threads at once (the port functions' caller, the
// bus completions, the transmit worker): each change is one interlocked operation, so that
// none undoes another's (a CTS that came back while the input lines were being raised must
// not leave transmission held for good).
inline UCHAR HsFlags(const PDO_CONTEXT* port) {
    return ReadUCharAcquire(&port->HSFlag);
}
inline void SetHsFlags(PDO_CONTEXT* port, UCHAR bits) {
    InterlockedOr8(reinterpret_cast<CHAR volatile*>(&port->HSFlag), static_cast<CHAR>(bits));
}
inline void ClearHsFlags(PDO_CONTEXT* port, UCHAR bits) {
    InterlockedAnd8(reinterpret_cast<CHAR volatile*>(&port->HSFlag), static_cast<CHAR>(~bits));
}
inline USHORT RxStateBits(const PDO_CONTEXT* port) {
    return ReadUShortAcquire(&port->RxState);
}
inline void SetRxState(PDO_CONTEXT* port, USHORT bits) {
    InterlockedOr16(reinterpret_cast<SHORT volatile*>(&port->RxState), static_cast<SHORT>(bits));
}
// Clears `bits`; true when any of them was set.
inline bool TakeRxState(PDO_CONTEXT* port, USHORT bits) {
    const auto before = static_cast<USHORT>(InterlockedAnd16(
        reinterpret_cast<SHORT volatile*>(&port->RxState), static_cast<SHORT>(~bits)));
    return (before & bits) != 0;
}
// The record's comm error word is or-ed into on the receive path (the read work item) and
// by the port functions, and read and cleared by ClearError: each is one interlocked
// operation, so that no error bit that comes between the read and the clear is lost.
inline ULONG CommErrors(const PORT_INFO* record) {
    return static_cast<ULONG>(
        ReadAcquire(reinterpret_cast<LONG const volatile*>(&record->CommError)));
}
inline void AddCommErrors(PORT_INFO* record, ULONG bits) {
    InterlockedOr(reinterpret_cast<LONG volatile*>(&record->CommError), static_cast<LONG>(bits));
}
inline ULONG TakeCommErrors(PORT_INFO* record) {
    return static_cast<ULONG>(
        InterlockedExchange(reinterpret_cast<LONG volatile*>(&record->CommError), 0));
}
// Masks the detected-events word with EventMask and calls the event notification when it
// is enabled and a bit is set now that was not set in `before`.
void NotifyNewEvents(PDO_CONTEXT* port, ULONG before);

// Calls the routine registered for the code; for receive and transmit the caller has
// claimed the code's mark (ClaimNotifyBits) under the lock.
void CallNotifyProc(PDO_CONTEXT* port, ULONG code);

}  // namespace usbqsd
