#pragma once
// Terminal settings of a published port's pseudo-terminal in the terms of the serial port
// manager's line settings, and the settings a published port starts with.
#include "platform/commapi/comm_api.h"
#include "platform/tty/termios2.h"

namespace platform::ptyports {

// What a program asked for with termios: rate, data bits, parity (mark and space too),
// stop bits, RTS/CTS handshake, XON/XOFF both ways with their characters. A rate of 0
// (B0, hang up) drops DTR and RTS and keeps the rate of `current`. Fields that termios
// does not set come from `current`.
commapi::DCB DcbFromTermios(const tty::Termios2& settings, const commapi::DCB& current);

// The settings of a port nobody has set yet: raw, 9600 bit/s, 8 data bits, no parity, one
// stop bit, no handshake, the receiver on, modem lines ignored, DTR and RTS dropped at the
// last close (HUPCL).
tty::Termios2 InitialTermios();

}  // namespace platform::ptyports
