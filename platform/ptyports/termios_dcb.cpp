/*
 * Turns the termios settings of a published port's pseudo-terminal into the serial port manager's
 * DCB line settings, and gives the settings a port starts with before any program has set it.
 * DcbFromTermios starts from the DCB the port already runs, so every field termios has no say in
 * keeps its value; InitialTermios provides the terminal settings that are converted before a
 * program has touched the link.
 */
#include "platform/ptyports/termios_dcb.h"

#include <termios.h>

namespace platform::ptyports {

commapi::DCB DcbFromTermios(const tty::Termios2& settings, const commapi::DCB& current) {
    using namespace commapi;
    // Copied from `current`, so fields such as the XON and XOFF limits come through unchanged.
    DCB dcb = current;
    const std::uint32_t cflag = settings.cflag;
    dcb.fBinary = true;
    switch (cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        // Any size other than CS5, CS6 or CS7 gives 8 data bits.
        default:
            dcb.ByteSize = 8;
            break;
    }
    const bool odd = (cflag & PARODD) != 0;
    // Without PARENB there is no parity, whatever PARODD or CMSPAR say; with CMSPAR, PARODD means
    // mark and its absence means space.
    if ((cflag & PARENB) == 0) {
        dcb.Parity = NOPARITY;
    } else if ((cflag & CMSPAR) != 0) {
        dcb.Parity = odd ? MARKPARITY : SPACEPARITY;
    } else {
        dcb.Parity = odd ? ODDPARITY : EVENPARITY;
    }
    // Received parity is checked only when parity is on and INPCK asks for checking.
    dcb.fParity = (cflag & PARENB) != 0 && (settings.iflag & INPCK) != 0;
    dcb.StopBits = (cflag & CSTOPB) != 0 ? TWOSTOPBITS : ONESTOPBIT;
    const bool handshake = (cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = handshake;
    dcb.fOutxDsrFlow = false;
    dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // An output speed of 0 (B0) only drops the lines; with `current` at 57600 the result still
    // runs at 57600.
    if (settings.ospeed == 0) {
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
    } else {
        dcb.BaudRate = settings.ospeed;
    }
    dcb.fOutX = (settings.iflag & IXON) != 0;
    dcb.fInX = (settings.iflag & IXOFF) != 0;
    dcb.XonChar = static_cast<char>(settings.cc[VSTART]);
    dcb.XoffChar = static_cast<char>(settings.cc[VSTOP]);
    return dcb;
}

tty::Termios2 InitialTermios() {
    tty::Termios2 settings;
    // CLOCAL ignores the modem lines; HUPCL drops DTR and RTS at the last close.
    settings.cflag = CS8 | CREAD | CLOCAL | HUPCL;
    settings.cc[VSTART] = 0x11;
    settings.cc[VSTOP] = 0x13;
    // A read returns as soon as one byte is there, with no timer.
    settings.cc[VMIN] = 1;
    settings.cc[VTIME] = 0;
    tty::SetRate(settings, 9600);
    return settings;
}

}  // namespace platform::ptyports
