#pragma once
// Which serial device a COM port number stands for. For now COMn is the n-th on-board
// serial port, /dev/ttyS(n-1); real port discovery (USB serial adapters included)
// replaces this mapping later.
#include <filesystem>

namespace platform::onewire {

// The device path of COM port `port` in `device_dir`; empty for a port number below 1.
std::filesystem::path SerialDevicePath(int port, const std::filesystem::path& device_dir = "/dev");

}  // namespace platform::onewire
