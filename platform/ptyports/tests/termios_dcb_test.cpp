// Terminal settings as programs make them with termios, in the serial port manager's terms.
#include "platform/ptyports/termios_dcb.h"

#include <gtest/gtest.h>
#include <termios.h>

namespace platform::ptyports {
namespace {

using namespace commapi;

// One row of the table: the cflag, iflag and rate a program sets, and the DCB expected from
// converting them onto a default DCB.
struct Case {
    const char* what;
    std::uint32_t cflag;
    std::uint32_t iflag;
    std::uint32_t rate;
    DCB expected;
};

// Sets only rate, size, parity and stop bits. The rest stays as a default DCB, which is also where
// each case's conversion starts, so a mismatch elsewhere shows a flag set by mistake.
DCB Line(DWORD rate, BYTE bits, BYTE parity, BYTE stop) {
    DCB dcb;
    dcb.BaudRate = rate;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    return dcb;
}

TEST(TermiosDcbTest, TermiosSettingsBecomeTheLineTheProgramAskedFor) {
    DCB rts_cts = Line(115200, 8, NOPARITY, ONESTOPBIT);
    rts_cts.fOutxCtsFlow = true;
    rts_cts.fRtsControl = RTS_CONTROL_HANDSHAKE;
    DCB xon_xoff = Line(9600, 8, NOPARITY, ONESTOPBIT);
    xon_xoff.fOutX = true;
    xon_xoff.fInX = true;
    xon_xoff.XonChar = 0x01;
    xon_xoff.XoffChar = 0x02;
    // Same framing as the 7E2 row, but INPCK also turns on fParity.
    DCB checked = Line(19200, 7, EVENPARITY, TWOSTOPBITS);
    checked.fParity = true;
    const Case cases[] = {
        {"9600 8N1", CS8, 0, 9600, Line(9600, 8, NOPARITY, ONESTOPBIT)},
        {"115200 7E2", CS7 | PARENB | CSTOPB, 0, 115200, Line(115200, 7, EVENPARITY, TWOSTOPBITS)},
        {"odd", CS8 | PARENB | PARODD, 0, 9600, Line(9600, 8, ODDPARITY, ONESTOPBIT)},
        {"mark", CS8 | PARENB | PARODD | CMSPAR, 0, 9600, Line(9600, 8, MARKPARITY, ONESTOPBIT)},
        {"space", CS8 | PARENB | CMSPAR, 0, 9600, Line(9600, 8, SPACEPARITY, ONESTOPBIT)},
        {"no parity despite the kind bits", CS8 | PARODD | CMSPAR, 0, 9600,
         Line(9600, 8, NOPARITY, ONESTOPBIT)},
        {"5 bits", CS5, 0, 300, Line(300, 5, NOPARITY, ONESTOPBIT)},
        {"a rate without a B constant", CS8, 0, 812500, Line(812500, 8, NOPARITY, ONESTOPBIT)},
        {"RTS/CTS", CS8 | CRTSCTS, 0, 115200, rts_cts},
        {"XON/XOFF", CS8, IXON | IXOFF, 9600, xon_xoff},
        {"parity checking", CS7 | PARENB | CSTOPB, INPCK, 19200, checked},
    };
    for (const Case& c : cases) {
        tty::Termios2 settings = InitialTermios();
        // CREAD and CLOCAL are added to every row and are not part of any expected DCB. Because
        // cflag is overwritten, HUPCL from InitialTermios is dropped.
        settings.cflag = c.cflag | CREAD | CLOCAL;
        settings.iflag = c.iflag;
        // Only the XON/XOFF row uses 0x01 and 0x02, so its expected DCB shows the characters
        // coming from cc[VSTART] and cc[VSTOP].
        if (c.iflag & IXON) {
            settings.cc[VSTART] = 0x01;
            settings.cc[VSTOP] = 0x02;
        }
        // The rate goes straight into ospeed; the 812500 row shows that a rate with no B constant
        // passes through unchanged.
        tty::SetRate(settings, c.rate);
        EXPECT_EQ(DcbFromTermios(settings, DCB{}), c.expected) << c.what;
    }
}

// B0 on a line running at 57600 keeps 57600 and disables both DTR and RTS.
TEST(TermiosDcbTest, HangingUpDropsTheModemLinesAndKeepsTheRate) {
    tty::Termios2 settings = InitialTermios();
    tty::SetRate(settings, 0);
    const DCB dcb = DcbFromTermios(settings, Line(57600, 8, NOPARITY, ONESTOPBIT));
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_DISABLE);
}

// Converted onto a default DCB, the start settings give 9600 8N1 with nothing else set.
TEST(TermiosDcbTest, APortStartsAsAProgramFindsAFreshSerialPort) {
    const tty::Termios2 settings = InitialTermios();
    EXPECT_EQ(settings.ospeed, 9600u);
    EXPECT_EQ(DcbFromTermios(settings, DCB{}), Line(9600, 8, NOPARITY, ONESTOPBIT));
    EXPECT_EQ(settings.lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_NE(settings.cflag & HUPCL, 0u) << "DTR and RTS drop at the last close";
}

}  // namespace
}  // namespace platform::ptyports
