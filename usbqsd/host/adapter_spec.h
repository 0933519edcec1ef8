#pragma once
// A simulated adapter as --simulate describes it: "quad" or "dual", optionally followed by
// ":" and the far ends of its UARTs in UART order, separated by commas:
//   none              an open line (also for the UARTs not named)
//   loopback          a loopback plug
//   null-modem:K      a null-modem cable to the adapter's K-th UART (which must name this
//                     one back)
//   onewire:M[+M...]  the serial line-driver 1-Wire adapter with emulated devices of the
//                     models M (those of --emulate)
//   tty:PATH          a serial device or pseudo-terminal of this machine
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usbsim/bridge_chip.h"

namespace usbqsd::host {

struct FarEndSpec {
    enum class Kind { None, Loopback, NullModem, OneWire, Tty };
    Kind kind = Kind::None;
    int other = 0;                    // NullModem: the other UART's position, 1-based
    std::vector<std::string> models;  // OneWire
    std::filesystem::path device;     // Tty

    bool operator==(const FarEndSpec&) const = default;
};

struct AdapterSpec {
    platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort;
    std::vector<FarEndSpec> ends;  // one per UART, in UART order
    std::string text;              // as given
};

// Throws std::invalid_argument with a message for the user.
AdapterSpec ParseAdapterSpec(std::string_view text);

}  // namespace usbqsd::host
