#pragma once
// Whether a /dev/ttyS* node has a UART behind it. The kernel creates these nodes for
// every port it could drive; sysfs tells which ones a serial driver has found hardware
// for (a device link) and of which type (0: none).
#include <filesystem>
#include <string>

namespace platform::ports {

// `name` is the kernel name ("ttyS0"); `sys` the sysfs root.
bool IsUart(const std::filesystem::path& sys, const std::string& name);

}  // namespace platform::ports
