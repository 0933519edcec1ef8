#pragma once
// The serial line-driver 1-Wire adapter, modelled, with emulated loggers on its 1-Wire
// line, on a UART's connector: the chip's UART talks to the adapter model as a program
// talks to the real adapter on a serial port.
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/usbsim/tty_line.h"

namespace platform::usbsim {

class OneWireLine {
public:
    // `models`: device model names as the --emulate option takes them, one device each;
    // their clocks run `speed` times faster than `clock`. Throws std::invalid_argument for
    // an unknown model and std::runtime_error when the line cannot be set up.
    OneWireLine(BridgeChip& chip, int uart, const std::vector<std::string>& models, Clock& clock,
                double speed = 1.0);
    ~OneWireLine();
    OneWireLine(const OneWireLine&) = delete;
    OneWireLine& operator=(const OneWireLine&) = delete;

private:
    std::shared_ptr<onewire::EmulatedLine> line_;
    std::unique_ptr<onewire::adapter_models::LineDriverModel> adapter_;
    std::unique_ptr<TtyLine> connector_;
};

}  // namespace platform::usbsim
