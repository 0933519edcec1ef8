// usbqsd-monitor: the driver's debug output, live, with a time stamp per line.
#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "platform/control/control_client.h"
#include "platform/rundir/run_dir.h"

namespace {

// Printed for --help; nothing in it is parsed.
constexpr char kUsage[] =
    "Usage: usbqsd-monitor [--run-dir DIR]\n"
    "Prints the debug output of the USB serial driver as it comes, with the time of each\n"
    "line, until the driver's host ends or the monitor is interrupted. What the driver\n"
    "prints is chosen by DebugLevel in the registry (0 none, 1 errors and warnings,\n"
    "2 errors, 3 everything).\n"
    "\n"
    "  --run-dir DIR   the host's run dir (default: the user's own host when one runs,\n"
    "                  else the system's, /run/usbqsd)\n"
    "  --help          this text\n"
    "  --version       the version\n";

// Local wall-clock time to the millisecond. strftime fills eight characters and returns that
// length, and the milliseconds go right after them, so tv_usec 123456 at 12:34:56 gives
// "12:34:56.123".
std::string TimeStamp() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03ld",
                  static_cast<long>(now.tv_usec / 1000));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Options are taken left to right and the first one that decides ends the program: --help and
    // --version print and exit 0, and anything unrecognised exits 2 before later options are
    // looked at.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::filesystem::path socket = platform::rundir::HostControlSocket();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "usbqsd-monitor " << USBQSD_VERSION << '\n';
            return 0;
        }
        // Both "--run-dir DIR" and "--run-dir=DIR" are taken. A bare --run-dir at the end, or
        // "--run-dir=" with nothing after it (size 10), falls to the error branch.
        if (argument == "--run-dir" && i + 1 < arguments.size()) {
            socket = platform::rundir::ControlSocketPath(arguments[++i]);
        } else if (argument.starts_with("--run-dir=") && argument.size() > 10) {
            socket = platform::rundir::ControlSocketPath(argument.substr(10));
        } else {
            std::cerr << "usbqsd-monitor: "
                      << (argument == "--run-dir" ? "--run-dir wants a folder"
                                                  : "unknown option " + argument)
                      << "\nTry 'usbqsd-monitor --help'.\n";
            return 2;
        }
    }
    platform::control::ControlClient client(socket);
    platform::control::Request subscribe;
    subscribe.op = platform::control::Op::SubscribeDebug;
    // The subscription must succeed before any line is read. When no host answers or the host
    // refuses, the exit status is 1.
    const auto answer = client.Call(subscribe);
    if (!answer || !answer->ok) {
        std::cerr << "usbqsd-monitor: no driver host answers at " << socket.string()
                  << " (is usbqsd running, and may this user use it?)\n";
        return 1;
    }
    std::string line;
    // Each line is flushed at once, so a reader of the output, such as a test polling the output
    // file, sees it as it comes.
    while (client.NextDebugLine(line)) {
        std::cout << TimeStamp() << ' ' << line << '\n' << std::flush;
    }
    // Reached when NextDebugLine returns false, that is, when the host's stream ends. This is the
    // normal way out, so the exit status is 0.
    std::cerr << "usbqsd-monitor: the driver host ended the connection\n";
    return 0;
}
