/*
 * Turns the program's arguments into a CommandLine, throwing std::invalid_argument on anything it
 * does not accept. Options without values set their field and move on; the three with values take
 * them after "=" or from the next argument, which the loop then skips. Emulator speed and state
 * are accepted only alongside --emulate, and this is checked once after all arguments, so option
 * order does not matter. A repeated option keeps its last value.
 */
#include "zmt2/settings/command_line.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "platform/onewire/emulate_option.h"

namespace zmt2 {
namespace {

// The whole text must parse and be finite and above zero: "60" passes, while "fast", "0", "1x" and
// "inf" throw.
double ParseSpeed(std::string_view text) {
    double speed = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), speed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(speed) ||
        speed <= 0.0) {
        throw std::invalid_argument("--emulator-speed needs a number above 0, not \"" +
                                    std::string(text) + "\"");
    }
    return speed;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    bool emulator_options = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.ShowHelp = true;
            continue;
        }
        if (argument == "--version") {
            result.ShowVersion = true;
            continue;
        }
        if (argument == "--standard-speed") {
            result.Library.standard_speed = true;
            continue;
        }
        // Without "=", find gives npos and the name is the whole argument.
        const auto equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        // Any other argument, including plain words and single-dash ones, is an error.
        if (name != "--emulate" && name != "--emulator-speed" && name != "--emulator-state") {
            throw std::invalid_argument("unknown option \"" + std::string(argument) + "\"");
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // In "--emulator-speed 60" the value is "60", and ++i keeps the loop from reading it
            // as an option.
            value = arguments[++i];
        } else {
            throw std::invalid_argument(std::string(name) + " needs a value");
        }

        if (name == "--emulate") {
            result.Library.emulate = platform::onewire::ParseEmulateOption(value);
        } else if (name == "--emulator-speed") {
            result.Library.emulator_speed = ParseSpeed(value);
            emulator_options = true;
        } else {
            if (value.empty()) throw std::invalid_argument("--emulator-state needs a file name");
            result.Library.emulator_state = value;
            emulator_options = true;
        }
    }
    // Runs after the loop, so "--emulator-speed 2 --emulate=x" is accepted as well.
    if (emulator_options && result.Library.emulate.empty()) {
        throw std::invalid_argument("--emulator-speed and --emulator-state need --emulate");
    }
    return result;
}

}  // namespace zmt2
