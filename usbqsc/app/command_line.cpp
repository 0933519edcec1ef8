/*
 * Turns the program's arguments into a CommandLine and supplies the --help text. Parsing walks the
 * arguments once, left to right, and stops at the first bad one with an Error result that carries
 * its message.
 */
#include "usbqsc/app/command_line.h"

namespace usbqsc {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Marks the line as an error and returns a copy of it, so each caller can return the result at
    // once.
    auto fail = [&](std::string error) {
        line.action = CommandLine::Action::Error;
        line.error = std::move(error);
        return line;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
        } else if (argument == "--version") {
            // --version takes effect only while the action is still Run, so --help wins in either
            // order: "--version --help" and "--help --version" both give Help.
            if (line.action == CommandLine::Action::Run) line.action = CommandLine::Action::Version;
        } else if (argument == "--registry") {
            // The file name must be the next argument and not empty; ++i below consumes it, so
            // "--registry a.db" never reaches the unknown-argument branch.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                return fail("--registry needs a file name");
            }
            line.registry = arguments[++i];
        } else if (argument.starts_with("--registry=")) {
            // 11 is the length of "--registry="; a later --registry replaces an earlier one.
            line.registry = argument.substr(11);
            if (line.registry.empty()) return fail("--registry needs a file name");
        } else {
            // Anything starting with '-' (a lone "-" included) is reported as an option, anything
            // else as a stray argument.
            return fail((argument.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                        argument + "'");
        }
    }
    return line;
}

std::string Usage() {
    return "Usage: usbqsc [--registry FILE]\n"
           "The configuration utility of the USB multi-serial adapter's driver (usbqsd):\n"
           "port settings, loopback tests, debug level and COM port names.\n"
           "\n"
           "  --registry FILE  the registry file shared with the driver; by default\n"
           "                   /var/lib/usbqsd/registry.db for root, else\n"
           "                   $XDG_STATE_HOME/usbqsd/registry.db\n"
           "                   (~/.local/state/usbqsd/registry.db)\n"
           "  --version        print the version and exit\n"
           "  --help           print this help and exit\n";
}

}  // namespace usbqsc
