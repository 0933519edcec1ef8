/*
 * Builds a simulated adapter by pairing the spec's far ends with the chip's UARTs by position.
 * Ends beyond the chip's UART count are not used. Loopback and null-modem ends are set on the chip
 * itself, while one-wire and tty ends become line objects kept in the adapter's vectors.
 */
#include "usbqsd/host/simulated_adapter.h"

namespace usbqsd::host {

SimulatedAdapter::SimulatedAdapter(platform::Clock& clock, AdapterSpec spec, double emulator_speed)
    : spec_(std::move(spec)), chip_(clock, spec_.variant) {
    const std::vector<int> uarts = chip_.Uarts();
    for (std::size_t i = 0; i < spec_.ends.size() && i < uarts.size(); ++i) {
        const FarEndSpec& end = spec_.ends[i];
        const int uart = uarts[i];
        switch (end.kind) {
            case FarEndSpec::Kind::None:
                break;
            case FarEndSpec::Kind::Loopback:
                chip_.AttachLoopbackPlug(uart);
                break;
            case FarEndSpec::Kind::NullModem:
                // end.other is a 1-based UART number, so null-modem:4 joins this UART to uarts[3].
                chip_.AttachNullModem(uart, uarts[static_cast<std::size_t>(end.other - 1)]);
                break;
            case FarEndSpec::Kind::OneWire:
                onewire_.push_back(std::make_unique<platform::usbsim::OneWireLine>(
                    chip_, uart, end.models, clock, emulator_speed));
                break;
            case FarEndSpec::Kind::Tty:
                ttys_.push_back(
                    std::make_unique<platform::usbsim::TtyLine>(chip_, uart, end.device));
                break;
        }
    }
}

}  // namespace usbqsd::host
