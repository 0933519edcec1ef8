#pragma once
// The bridge chip's USB descriptors, byte for byte.
#include <cstdint>
#include <vector>

#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim {

std::vector<std::uint8_t> BuildDeviceDescriptor(ChipVariant variant);
// Configuration 1 with one vendor-specific interface of nine endpoints: per UART slot a
// bulk IN and a bulk OUT, then the interrupt IN status endpoint 9.
std::vector<std::uint8_t> BuildConfigurationDescriptor();

}  // namespace platform::usbsim
