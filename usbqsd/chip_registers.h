#pragma once
// The bridge chip's device registers, reached with the device register vendor requests:
// their numbers, per port by its UART number n and its place m on the chip, and the bits
// the driver changes.
#include "platform/wdm/wdm.h"
#include "usbqsd/contexts.h"

namespace usbqsd {

// Registers shared by the ports.
inline constexpr USHORT kModeRegister = 1;  // also the port control register of UART 1
inline constexpr USHORT kClockMultiReg = 2, kClockStartReg = 3;
inline constexpr USHORT kPortCountRegister = 7;
inline constexpr USHORT kPllMReg = 0x0E, kPllNReg = 0x10, kClkMuxReg = 0x12;
inline constexpr USHORT kZlpEnableReg = 0x3E;  // bit n − 1 for each port

// Port count register: bit 0 set on the four-port chip.
inline constexpr UCHAR PORT_COUNT_FOUR = 0x01;

// The port's registers.
USHORT PortControlReg(const PDO_CONTEXT* port);                 // 1, 9, 11, 13
USHORT PortClockReg(const PDO_CONTEXT* port);                   // 0, 8, 10, 12
USHORT DeviceControlReg(const PDO_CONTEXT* port, ULONG which);  // DeviceControlReg0..2
USHORT ClockSelectReg(const PDO_CONTEXT* port);                 // 0x13 or 0x14
USHORT IcgReg(const PDO_CONTEXT* port);
USHORT RxSampReg(const PDO_CONTEXT* port);  // two ports' nibbles (low for n = 1 and 2)
USHORT ZlpReg(const PDO_CONTEXT* port);
USHORT Thr1Reg(const PDO_CONTEXT* port);
USHORT Thr2Reg(const PDO_CONTEXT* port);

// Port control register.
inline constexpr UCHAR PCR_HW_FLOW = 0x01;     // hardware flow control
inline constexpr UCHAR PCR_PORT1_MODE = 0x08;  // the mode bit, kept on the port with n = 1
inline constexpr UCHAR PCR_RX_DISABLE = 0x20;  // set while the line is reprogrammed
inline constexpr UCHAR PCR_IRDA = 0x50;        // 0x10 and 0x40: IrDA

// Port clock register: FIFO resets in bits 2..3, the clock field in bits 4..6, reset in 7.
inline constexpr UCHAR CLOCK_FIFO_RESET = 0x0C;
inline constexpr UCHAR CLOCK_FIELD = 0x70;
inline constexpr UCHAR CLOCK_RESET = 0x80;

// Clock select register: a three-bit field per port, bits 0..2 for an odd place m and
// 3..5 for an even one. The value 2 runs the port at 6 Mbit/s.
inline constexpr UCHAR kClockSelect6M = 0x02;
inline bool IsOddPlace(const PDO_CONTEXT* port) {
    return port->PortNumber % 2 == 1;
}
inline UCHAR ClockSelectField(const PDO_CONTEXT* port) {
    return IsOddPlace(port) ? 0x07 : 0x38;
}
// `value` moved into the port's field (not masked to it).
inline ULONG ClockSelectValue(const PDO_CONTEXT* port, ULONG value) {
    return IsOddPlace(port) ? value : value << 3;
}

// DeviceControlReg0 and DeviceControlReg1.
inline constexpr UCHAR DCR0_RATE_SET = 0x20;  // cleared while the rate changes
inline constexpr UCHAR DCR0_IRDA = 0x40;
inline constexpr UCHAR DCR0_16_BITS = 0x80;  // 16 data bits, sent as two 8-bit characters
inline constexpr UCHAR DCR1_EXT_INTERRUPT = 0x40;

}  // namespace usbqsd
