#pragma once
// A simulated adapter of the host: the bridge chip with the far ends its spec names on its
// UARTs. The chip keeps its far ends while it is unplugged, so a re-plugged adapter is the
// same adapter with the same lines.
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/usbsim/bridge_chip.h"
#include "platform/usbsim/onewire_line.h"
#include "platform/usbsim/tty_line.h"
#include "usbqsd/host/adapter_spec.h"

namespace usbqsd::host {

class SimulatedAdapter {
public:
    // Throws std::runtime_error when a far end cannot be set up (a device that does not
    // open, say).
    SimulatedAdapter(platform::Clock& clock, AdapterSpec spec, double emulator_speed);
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    platform::usbsim::BridgeChip& Chip() { return chip_; }
    const AdapterSpec& Spec() const { return spec_; }

private:
    const AdapterSpec spec_;
    platform::usbsim::BridgeChip chip_;
    // Declared after the chip: they leave it before it goes.
    std::vector<std::unique_ptr<platform::usbsim::TtyLine>> ttys_;
    std::vector<std::unique_ptr<platform::usbsim::OneWireLine>> onewire_;
};

}  // namespace usbqsd::host
