#pragma once
// The serial line-driver 1-Wire adapter (line_driver_chip.h), with emulated loggers on its
// 1-Wire line, on a UART's connector. The adapter takes what the UART sends as the chip's
// time brings it, answers at its own rate once the 1-Wire work for a character is done
// (taking in the next characters meanwhile), takes a break on the line for a master reset,
// and draws its power from DTR and RTS: with both low for longer than kHoldUpMs of the
// chip's time it loses its power and comes back in its power-up state. It drives CTS, DSR
// and DCD on.
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim {

class OneWireLine {
public:
    // How long the adapter bridges with DTR and RTS both low.
    static constexpr int kHoldUpMs = 5;

    // `models`: device model names as the --emulate option takes them, one device each;
    // their clocks run `speed` times faster than `clock`. Throws std::invalid_argument for
    // an unknown model and std::runtime_error when the chip has no UART `uart`.
    OneWireLine(BridgeChip& chip, int uart, const std::vector<std::string>& models, Clock& clock,
                double speed = 1.0);
    // With the devices of `line`.
    OneWireLine(BridgeChip& chip, int uart, std::shared_ptr<onewire::EmulatedLine> line);
    // Takes the adapter off the connector.
    ~OneWireLine();
    OneWireLine(const OneWireLine&) = delete;
    OneWireLine& operator=(const OneWireLine&) = delete;

private:
    BridgeChip& chip_;
    const int uart_;
};

}  // namespace platform::usbsim
