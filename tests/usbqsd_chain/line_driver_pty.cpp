// line-driver-pty: the serial 1-Wire line-driver adapter, modelled, with emulated loggers
// behind it, on a pseudo-terminal of its own, as a real adapter would sit on a serial line:
// for usbqsd's tty far end and for trying the whole chain by hand.
#include <signal.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/system_clock.h"
#include "platform/onewire/emulate_option.h"
#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_driver_model.h"
#include "platform/onewire/model_registry.h"

namespace {

// Printed to stdout on --help, and to stderr after any argument error.
constexpr char kUsage[] =
    "Usage: line-driver-pty --emulate=MODEL[,MODEL...] [--emulator-state FILE]\n"
    "                       [--emulator-speed N]\n"
    "Runs the serial line-driver 1-Wire adapter with emulated loggers on a pseudo-terminal\n"
    "and prints the terminal's path; ends on SIGTERM or SIGINT. Models: ds1923, ds1922l,\n"
    "ds1922t, type0. With a state file the loggers keep their clock, mission and memory\n"
    "(the logger at position n > 0 in FILE.n), as zmt2-cli --emulator-state does.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> models;
    std::string state;
    double speed = 1.0;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        // Options are read in order; a later --emulate replaces the earlier list, and an option
        // that needs a value but has none falls through to the unknown-option error.
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& a = arguments[i];
            if (a == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (a.starts_with("--emulate=")) {
                models = platform::onewire::ParseEmulateOption(a.substr(10));
            } else if (a == "--emulator-state" && i + 1 < arguments.size()) {
                state = arguments[++i];
            } else if (a == "--emulator-speed" && i + 1 < arguments.size()) {
                // std::stod throws on text that is not a number, and the catch below reports it
                // like any other bad option.
                speed = std::stod(arguments[++i]);
            } else {
                throw std::invalid_argument("unknown option " + a);
            }
        }
        if (models.empty()) throw std::invalid_argument("--emulate is missing");
    } catch (const std::exception& error) {
        std::cerr << "line-driver-pty: " << error.what() << '\n' << kUsage;
        // Status 2 marks an argument error; a device that cannot be created gives 1 below.
        return 2;
    }

    // The signals are blocked before the line and adapter are made, so any thread they start
    // inherits the mask. SIGTERM and SIGINT then stay pending for sigwait instead of ending the
    // process by their default action.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    platform::onewire::RegisterBuiltInModels();
    auto line = std::make_shared<platform::onewire::EmulatedLine>();
    try {
        for (std::size_t i = 0; i < models.size(); ++i) {
            const int index = static_cast<int>(i);
            // The logger at index 0 uses the state file as given and logger n uses FILE.n; for
            // example, "s" with three models gives s, s.1 and s.2. With no state file every logger
            // gets an empty name.
            const std::string file =
                state.empty() || i == 0 ? state : state + "." + std::to_string(i);
            line->Attach(platform::onewire::CreateDeviceModel(
                models[i], {&platform::SystemClock::Instance(), index, speed, file}));
        }
    } catch (const std::exception& error) {
        std::cerr << "line-driver-pty: " << error.what() << '\n';
        return 1;
    }
    {
        // The adapter lives only in this block, so it is destroyed after sigwait returns and
        // before main returns 0.
        platform::onewire::adapter_models::LineDriverModel adapter(line);
        // std::endl flushes, so a parent reading stdout sees the path at once; the chain test
        // waits for this line before it starts the host.
        std::cout << adapter.SlavePath().string() << std::endl;
        int signal_number = 0;
        sigwait(&stop, &signal_number);
    }
    return 0;
}
