// Register numbering of a port.
#include "usbqsd/chip_registers.h"

namespace usbqsd {

USHORT PortControlReg(const PDO_CONTEXT* port) {
    const ULONG n = UartNumberOf(port);
    // UART 1 uses register 1, which doubles as kModeRegister; for other ports it is 2n + 5, for
    // example n = 3 gives 11.
    return static_cast<USHORT>(n == 1 ? 1 : 2 * n + 5);
}

USHORT PortClockReg(const PDO_CONTEXT* port) {
    // Place m = 1 gives register 0; other places are numbered by the UART number, 2n + 4.
    return static_cast<USHORT>(port->PortNumber == 1 ? 0 : 2 * UartNumberOf(port) + 4);
}

USHORT DeviceControlReg(const PDO_CONTEXT* port, ULONG which) {
    // The three registers are consecutive: n = 2 at a place other than 1 gives 22, 23 and 24.
    const ULONG base = port->PortNumber == 1 ? 4 : 3 * UartNumberOf(port) + 16;
    return static_cast<USHORT>(base + which);
}

USHORT ClockSelectReg(const PDO_CONTEXT* port) {
    // Places 1 and 2 share 0x13, and places 3 and 4 share 0x14.
    return port->PortNumber <= 2 ? 0x13 : 0x14;
}

USHORT IcgReg(const PDO_CONTEXT* port) {
    return static_cast<USHORT>(0x2C + UartNumberOf(port) - 1);
}

USHORT RxSampReg(const PDO_CONTEXT* port) {
    return UartNumberOf(port) % 2 == 1 ? 0x30 : 0x31;
}

USHORT ZlpReg(const PDO_CONTEXT* port) {
    return static_cast<USHORT>(0x3A + UartNumberOf(port) - 1);
}

USHORT Thr1Reg(const PDO_CONTEXT* port) {
    // Thr1Reg and Thr2Reg interleave: n = 1 gives 0x3F and 0x40, n = 2 gives 0x41 and 0x42.
    return static_cast<USHORT>(0x3F + 2 * (UartNumberOf(port) - 1));
}

USHORT Thr2Reg(const PDO_CONTEXT* port) {
    return static_cast<USHORT>(0x40 + 2 * (UartNumberOf(port) - 1));
}

}  // namespace usbqsd
