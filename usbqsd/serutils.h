#pragma once
// Helpers shared by the line settings and the serial data paths: the chip's per-port
// device register numbers, the rate tables, the modem lines that carry time-outs, the
// detected-events word and the notification routines of the serial port manager.
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/portfns.h"

namespace usbqsd {

// Notification codes of the serial port manager.
inline constexpr ULONG kNotifyReceive = CN_RECEIVE;
inline constexpr ULONG kNotifyTransmit = CN_TRANSMIT;
inline constexpr ULONG kNotifyEvent = CN_EVENT;

// NotifyState bits.
inline constexpr UCHAR kReceiveNotified = 0x01;
inline constexpr UCHAR kTransmitNotified = 0x02;
inline constexpr UCHAR kEventNotifyEnabled = 0x40;

// HSFlag bits.
inline constexpr UCHAR HS_HOLD_DATA = 0x01;      // never set by this driver; holds data
inline constexpr UCHAR HS_LINES_DROPPED = 0x02;  // input flow lines (DTR/RTS) dropped
inline constexpr UCHAR HS_XON_DUE = 0x04;        // XON to be sent
inline constexpr UCHAR HS_XOFF_RECEIVED = 0x08;  // the peer stopped us
inline constexpr UCHAR HS_XOFF_SENT = 0x10;      // we stopped the peer
inline constexpr UCHAR HS_LINES_MISSING = 0x20;  // a required CTS/DSR is off
inline constexpr UCHAR HS_BREAK = 0x40;          // a break is being sent
inline constexpr UCHAR HS_INITIAL_BLOCK = 0x80;  // blocked since the line settings

// RxState bits.
inline constexpr USHORT RX_EOF_SEEN = 0x20;
inline constexpr USHORT RX_IMMEDIATE_DUE = 0x40;

// PortFlags bit: received characters are discarded (the port is stopping).
inline constexpr USHORT PF_DISCARD_INPUT = 0x20;

// The BitMask bits of the two handshake modes, which the driver treats alike.
inline constexpr ULONG kHandshakeModes = fEnqAck | fEtxAck;

// Detected events.
inline constexpr ULONG EV_RXCHAR = 0x0001;
inline constexpr ULONG EV_RXFLAG = 0x0002;
inline constexpr ULONG EV_TXEMPTY = 0x0004;
inline constexpr ULONG EV_ERR = 0x0080;
inline constexpr ULONG EV_BREAK = 0x0040;
inline constexpr ULONG EV_TXCHARS = 0x4000;

// Comm error bits.
inline constexpr ULONG CE_RXOVER = 0x0001;

// UART register numbers.
inline constexpr USHORT kRegDll = 0, kRegIer = 1, kRegDlm = 1, kRegIir = 2, kRegFcr = 2,
                        kRegLcr = 3, kRegMcr = 4, kRegLsr = 5, kRegMsr = 6, kRegScr = 7;

// The port's UART number, 1..4.
inline ULONG UartNumberOf(const PDO_CONTEXT* port) {
    return port->UartSelect >> 8;
}

// The port's device registers (numbering by UART number n and port number m).
USHORT PortControlReg(const PDO_CONTEXT* port);                 // 1, 9, 11, 13
USHORT PortClockReg(const PDO_CONTEXT* port);                   // 0, 8, 10, 12
USHORT DeviceControlReg(const PDO_CONTEXT* port, ULONG which);  // DeviceControlReg0..2
USHORT ClockSelectReg(const PDO_CONTEXT* port);                 // 0x13 or 0x14
USHORT IcgReg(const PDO_CONTEXT* port);
USHORT RxSampReg(const PDO_CONTEXT* port);
USHORT ZlpReg(const PDO_CONTEXT* port);
USHORT Thr1Reg(const PDO_CONTEXT* port);
USHORT Thr2Reg(const PDO_CONTEXT* port);
inline constexpr USHORT kZlpEnableReg = 0x3E;
inline constexpr USHORT kClockMultiReg = 2, kClockStartReg = 3, kPllMReg = 0x0E, kPllNReg = 0x10,
                        kClkMuxReg = 0x12;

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

// 0x80 when RlsTimeout equals `value`, 0x10 for CtsTimeout, 0x20 for DsrTimeout, or-ed.
UCHAR CheckTimeouts(const DCB* dcb, ULONG value);

// The line settings of the port's record.
inline DCB& DcbOf(PDO_CONTEXT* port) {
    return port->PortInfo->Dcb;
}

// The detected-events word (0 when the port has no record).
ULONG DetectedEvents(const PDO_CONTEXT* port);
// Or-s `events` into the detected-events word.
void SetDetectedEvents(PDO_CONTEXT* port, ULONG events);
// Masks the detected-events word with EventMask and calls the event notification when it
// is enabled and a bit is set now that was not set in `before`.
void NotifyNewEvents(PDO_CONTEXT* port, ULONG before);

// Sets the code's NotifyState bit and calls the routine registered for the code.
void CallNotifyProc(PDO_CONTEXT* port, ULONG code);

}  // namespace usbqsd
