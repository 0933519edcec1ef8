/*
 * Formats recorded register accesses as short text lines for test output. Device registers print
 * as D with a two-digit hex register; UART registers print as U, the UART number and a decimal
 * register.
 */
#include "platform/usbsim/register_trace.h"

#include <cstdio>
#include <ostream>

namespace platform::usbsim {

std::string ToString(const RegisterAccess& access) {
    // snprintf stops at the buffer size, so an oversized field shortens the text instead of
    // writing past the end.
    char text[32];
    const char op = access.op == RegisterAccess::Op::Write ? 'W' : 'R';
    if (access.uart == 0) {
        std::snprintf(text, sizeof text, "%c D[%02X]=%02X", op, access.reg, access.value);
    } else {
        std::snprintf(text, sizeof text, "%c U%d[%u]=%02X", op, access.uart, access.reg,
                      access.value);
    }
    return text;
}

std::string ToString(const std::vector<RegisterAccess>& trace) {
    std::string text;
    for (const RegisterAccess& access : trace) text += ToString(access) + "\n";
    return text;
}

std::ostream& operator<<(std::ostream& out, const RegisterAccess& access) {
    return out << ToString(access);
}

}  // namespace platform::usbsim
