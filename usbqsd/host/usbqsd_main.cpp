// usbqsd: the USB serial driver as a running service, in the foreground.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/system_clock.h"
#include "platform/registry/registry_store.h"
#include "platform/rundir/run_dir.h"
#include "usbqsd/host/driver_host.h"
#include "usbqsd/host/host_options.h"
#include "usbqsd/host/host_paths.h"

namespace {

using namespace usbqsd::host;

// Exit statuses: kFailed for a failure at run time, kBadArgument for a command line that does not
// parse.
constexpr int kFailed = 1;
constexpr int kBadArgument = 2;

// Guards LogLine, which is also handed to the host as its log callback and can run on its threads;
// holding it keeps each line whole and flushed before the next one starts.
std::mutex log_mutex;

// One line to standard error (the journal when run as a service).
void LogLine(std::string_view line) {
    std::lock_guard lock(log_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

int Fail(const std::string& message) {
    LogLine("usbqsd: " + message);
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    try {
        // argv[0] is skipped. A parse error exits before any signal mask or file is touched.
        options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "usbqsd: " << error.what() << "\nTry 'usbqsd --help'.\n";
        return kBadArgument;
    }
    if (options.help) {
        std::cout << kHostUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "usbqsd " << USBQSD_VERSION << '\n';
        return 0;
    }

    // Every thread leaves the stop signals to the main thread, which waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked here, before DriverHost creates its threads, which inherit the mask; SIGTERM and
    // SIGINT then stay pending until sigwait below takes them on this thread. SIGPIPE is ignored
    // so that writing to a closed peer fails with EPIPE instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // An option always wins over its default; an empty result from either default is fatal.
    const std::filesystem::path run_dir =
        options.run_dir.empty() ? platform::rundir::DefaultRunDir() : options.run_dir;
    if (run_dir.empty()) return Fail("no run dir: XDG_RUNTIME_DIR is not set; give --run-dir");
    std::filesystem::path registry_file =
        options.registry.empty() ? DefaultRegistryFile() : options.registry;
    if (registry_file.empty()) return Fail("no registry file: give --registry");

    InstanceLock lock;
    std::string error;
    // The lock is taken before the registry file is opened or its directory made, so a failure
    // here leaves both untouched.
    if (!lock.Take(run_dir, &error)) return Fail(error);
    std::error_code made;
    // Any error from creating the directory is only collected in `made`; RegistryStore::Open below
    // reports the failure that matters.
    std::filesystem::create_directories(registry_file.parent_path(), made);
    auto registry = platform::registry::RegistryStore::Open(registry_file.string(), &error);
    if (registry == nullptr) return Fail("registry " + registry_file.string() + ": " + error);

    auto& clock = platform::SystemClock::Instance();
    int status = 0;
    {
        DriverHost host(clock, *registry,
                        {.run_dir = run_dir,
                         .serial_devices = options.serial_devices,
                         .adapters = options.adapters,
                         .emulator_speed = options.emulator_speed,
                         .log = LogLine});
        try {
            host.Start();
            LogLine("usbqsd: running; ports and control socket in " + run_dir.string());
            int signal_number = 0;
            // Blocks until SIGTERM or SIGINT arrives, because both were blocked above.
            sigwait(&stop_signals, &signal_number);
            LogLine(std::string("usbqsd: ") +
                    (signal_number == SIGINT ? "interrupted" : "stopping"));
        } catch (const std::exception& failure) {
            LogLine(std::string("usbqsd: ") + failure.what());
            status = kFailed;
        }
        // Shutdown runs after a clean stop and after a failure alike; a non-empty leak report
        // turns a clean exit into kFailed.
        const std::string leaks = host.Shutdown();
        if (!leaks.empty()) {
            LogLine("usbqsd: the driver left behind:\n" + leaks);
            status = kFailed;
        }
    }
    return status;
}
