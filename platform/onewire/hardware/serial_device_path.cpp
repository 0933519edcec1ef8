/*
 * Maps COMn to ttyS(n-1) in the device directory, so COM1 gives /dev/ttyS0.
 */
#include "platform/onewire/hardware/serial_device_path.h"

#include <string>

namespace platform::onewire {

std::filesystem::path SerialDevicePath(int port, const std::filesystem::path& device_dir) {
    if (port < 1) return {};
    return device_dir / ("ttyS" + std::to_string(port - 1));
}

}  // namespace platform::onewire
