/*
 * Parses usbqsd's arguments from left to right into HostOptions. Each option takes its value
 * either after '=' in the same argument or from the next argument. The path options refuse empty
 * values, the emulator speed must parse in full as a number within range, and anything
 * unrecognized throws invalid_argument with a message for the user. When no --simulate is given,
 * one default quad adapter is added at the end.
 */
#include "usbqsd/host/host_options.h"

#include <charconv>
#include <stdexcept>

namespace usbqsd::host {

const char kHostUsage[] =
    "Usage: usbqsd [OPTION]...\n"
    "Runs the USB serial driver with simulated adapters and publishes their ports.\n"
    "\n"
    "  --simulate quad[:END,END,END,END] | dual[:END,END]\n"
    "                        a simulated adapter (repeatable; default: one quad adapter);\n"
    "                        the far ends of its UARTs in UART order: none (default),\n"
    "                        loopback, null-modem:K, onewire:MODEL[+MODEL...], tty:PATH\n"
    "  --run-dir DIR         where the ports (COMn) and the control socket appear\n"
    "                        (default /run/usbqsd as root, else $XDG_RUNTIME_DIR/usbqsd)\n"
    "  --registry FILE       the registry shared with the configuration utility\n"
    "                        (default /var/lib/usbqsd/registry.db as root, else\n"
    "                        $XDG_STATE_HOME/usbqsd/registry.db)\n"
    "  --emulator-speed N    the emulated loggers' clocks run N times faster\n"
    "  --serial-devices DIR  where the machine's serial devices are (default /dev): the\n"
    "                        COM numbers of its on-board UARTs are not given to ports\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Logger models for onewire: ds1923, ds1922l, ds1922t, type0.\n";

HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool has_value = false;
        // Only arguments that start with "--" are split, at the first '='. For example,
        // "--run-dir=/tmp/x" gives the name "--run-dir" and the value "/tmp/x"; any later '='
        // stays in the value.
        if (const std::size_t equals = name.find('=');
            name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            has_value = true;
        }
        const auto take = [&] {
            if (has_value) return value;
            // A missing value at the end of the arguments throws. Otherwise the next argument is
            // consumed whatever it looks like, so "--run-dir --help" sets the run dir to "--help".
            if (i + 1 == arguments.size()) throw std::invalid_argument(name + " wants a value");
            return arguments[++i];
        };
        // "--help=x" carries a value, so it falls through to the unknown-option error.
        if (name == "--help" && !has_value) {
            options.help = true;
        } else if (name == "--version" && !has_value) {
            options.version = true;
        } else if (name == "--simulate") {
            options.adapters.push_back(ParseAdapterSpec(take()));
        } else if (name == "--run-dir") {
            options.run_dir = take();
            if (options.run_dir.empty()) throw std::invalid_argument("--run-dir wants a folder");
        } else if (name == "--registry") {
            options.registry = take();
            if (options.registry.empty()) throw std::invalid_argument("--registry wants a file");
        } else if (name == "--serial-devices") {
            options.serial_devices = take();
            if (options.serial_devices.empty()) {
                throw std::invalid_argument("--serial-devices wants a folder");
            }
        } else if (name == "--emulator-speed") {
            const std::string text = take();
            double speed = 0;
            // from_chars must consume the whole text, so "2x" stops early and is rejected. The
            // negated range test also rejects NaN, because every comparison with NaN is false.
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), speed);
            if (error != std::errc() || end != text.data() + text.size() ||
                !(speed >= 1 && speed <= 100000)) {
                throw std::invalid_argument("--emulator-speed wants a number from 1 to 100000");
            }
            options.emulator_speed = speed;
        } else {
            // The message quotes the whole original argument, including any "=value", not just the
            // name.
            throw std::invalid_argument("unknown option " + arguments[i]);
        }
    }
    // The default is added only after the loop, so any --simulate replaces it rather than adding
    // to it.
    if (options.adapters.empty()) options.adapters.push_back(ParseAdapterSpec("quad"));
    return options;
}

}  // namespace usbqsd::host
