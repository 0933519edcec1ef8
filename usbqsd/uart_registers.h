#pragma once
// The 16550-style UART registers of each port of the chip and the bits of them the driver
// reads and writes.
#include "platform/wdm/wdm.h"

namespace usbqsd {

// Register numbers (the divisor latch shares 0 and 1 with RBR/THR and IER while LCR_DLAB
// is set; IIR is read and FCR written at 2).
inline constexpr USHORT kRegDll = 0, kRegIer = 1, kRegDlm = 1, kRegIir = 2, kRegFcr = 2,
                        kRegLcr = 3, kRegMcr = 4, kRegLsr = 5, kRegMsr = 6, kRegScr = 7;
// Registers of a UART (the shadows hold one byte per register).
inline constexpr USHORT kUartRegisters = 8;

// Interrupt enable.
inline constexpr UCHAR IER_LINE_STATUS = 0x04;
inline constexpr UCHAR IER_MODEM_STATUS = 0x08;

// Interrupt identification: bit 0 clear when an interrupt is pending, its source in bits
// 1..3.
inline constexpr UCHAR IIR_NONE_PENDING = 0x01;
inline constexpr UCHAR IIR_SOURCE = 0x0E;
inline constexpr UCHAR IIR_MODEM_STATUS = 0x00;
inline constexpr UCHAR IIR_TX_EMPTY = 0x02;
inline constexpr UCHAR IIR_LINE_STATUS = 0x06;

// FIFO control.
inline constexpr UCHAR FCR_ENABLE = 0x01;
inline constexpr UCHAR FCR_CLEAR_RX = 0x02;
inline constexpr UCHAR FCR_CLEAR_TX = 0x04;
inline constexpr UCHAR FCR_DMA_MODE = 0x08;
inline constexpr UCHAR FCR_TRIGGER_14 = 0xC0;  // receive interrupt at 14 bytes

// Line control: data bits (size − 5) in bits 0..1, then stop bits, parity, break and the
// divisor latch access bit.
inline constexpr UCHAR LCR_TWO_STOP_BITS = 0x04;
inline constexpr UCHAR LCR_PARITY_ENABLE = 0x08;
inline constexpr UCHAR LCR_EVEN_PARITY = 0x10;
inline constexpr UCHAR LCR_STICK_PARITY = 0x20;
inline constexpr UCHAR LCR_BREAK = 0x40;
inline constexpr UCHAR LCR_DLAB = 0x80;

// Modem control. Bit 5 is the chip's own: the driver clears it at every rate change and
// sets it again while the port runs on a high-rate clock field.
inline constexpr UCHAR MCR_DTR = 0x01;
inline constexpr UCHAR MCR_RTS = 0x02;
inline constexpr UCHAR MCR_OUT2 = 0x08;
inline constexpr UCHAR MCR_LOOP = 0x10;
inline constexpr UCHAR MCR_HIGH_RATE = 0x20;

// Line status.
inline constexpr UCHAR LSR_OVERRUN = 0x02;
inline constexpr UCHAR LSR_PARITY = 0x04;
inline constexpr UCHAR LSR_FRAMING = 0x08;
inline constexpr UCHAR LSR_BREAK = 0x10;
inline constexpr UCHAR LSR_ERRORS = LSR_OVERRUN | LSR_PARITY | LSR_FRAMING;

// Modem status: four change bits, then the line states.
inline constexpr UCHAR MSR_CTS = 0x10;
inline constexpr UCHAR MSR_DSR = 0x20;
inline constexpr UCHAR MSR_RI = 0x40;
inline constexpr UCHAR MSR_DCD = 0x80;
inline constexpr UCHAR MSR_LINES = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;

}  // namespace usbqsd
