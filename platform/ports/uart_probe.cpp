/*
 * Decides from sysfs whether a ttyS node has a UART: no device link means no, an unreadable type
 * file means yes, and a type of 0 means no.
 */
#include "platform/ports/uart_probe.h"

#include <fstream>

namespace platform::ports {

bool IsUart(const std::filesystem::path& sys, const std::string& name) {
    const std::filesystem::path node = sys / "class" / "tty" / name;
    std::error_code error;
    if (!std::filesystem::exists(node / "device", error)) return false;
    std::ifstream type_file(node / "type");
    int type = -1;
    if (!(type_file >> type)) return true;  // older kernels: the device link is enough
    return type != 0;                       // PORT_UNKNOWN
}

}  // namespace platform::ports
