/*
 * Every function reads the environment on each call, so results follow setenv changes made while
 * running. A USBQSD_RUN_DIR that is set but not absolute counts as unset, and a user dir of that
 * kind is returned as an empty path.
 */
#include "platform/rundir/run_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace platform::rundir {
namespace {

// $USBQSD_RUN_DIR; empty when it is not an absolute path.
std::filesystem::path ChosenRunDir() {
    const char* chosen = std::getenv("USBQSD_RUN_DIR");
    if (chosen == nullptr || *chosen != '/') return {};
    return chosen;
}

}  // namespace

std::filesystem::path SystemRunDir() {
    std::filesystem::path chosen = ChosenRunDir();
    return chosen.empty() ? "/run/usbqsd" : chosen;
}

std::filesystem::path UserRunDir() {
    if (!ChosenRunDir().empty()) return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return {};
    return std::filesystem::path(runtime) / "usbqsd";
}

std::filesystem::path DefaultRunDir() {
    // Root, or any process with a chosen dir, publishes to SystemRunDir(). Everyone else gets the
    // user dir, which is empty when XDG_RUNTIME_DIR is missing or relative.
    return ::geteuid() == 0 || !ChosenRunDir().empty() ? SystemRunDir() : UserRunDir();
}

std::filesystem::path ControlSocketPath(const std::filesystem::path& run_dir) {
    return run_dir / "control";
}

std::filesystem::path HostControlSocket() {
    const std::filesystem::path user = UserRunDir();
    std::error_code error;
    // The user's host counts as running only when its control path is a socket; with the
    // error_code overload a failed check reads as false, so the system socket is the fallback.
    if (::geteuid() != 0 && !user.empty() &&
        std::filesystem::is_socket(ControlSocketPath(user), error)) {
        return ControlSocketPath(user);
    }
    return ControlSocketPath(SystemRunDir());
}

}  // namespace platform::rundir
