/*
 * Chooses the default registry file from the effective user ID and the XDG and HOME variables.
 * InstanceLock takes an exclusive, non-blocking flock on a lock file in the run dir, so a second
 * host on the same dir fails and names the first host's process number.
 */
#include "usbqsd/host/host_paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace usbqsd::host {

namespace fs = std::filesystem;

fs::path DefaultRegistryFile() {
    if (::geteuid() == 0) return "/var/lib/usbqsd/registry.db";
    // Only values that start with '/' are used; empty or relative values fall through to the next
    // choice.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return fs::path(state) / "usbqsd" / "registry.db";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return fs::path(home) / ".local" / "state" / "usbqsd" / "registry.db";
    }
    // An empty path tells the caller that there is no default.
    return {};
}

bool InstanceLock::Take(const fs::path& run_dir, std::string* error) {
    std::error_code made;
    fs::create_directories(run_dir, made);
    if (made) {
        *error = "cannot make the run dir " + run_dir.string() + ": " + made.message();
        return false;
    }
    const fs::path file = run_dir / "usbqsd.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a lock that is already held fail at once instead of waiting.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        std::string holder;
        // The holder's number is the file's first word; if the file is empty, the message names no
        // process.
        std::ifstream(file) >> holder;
        *error = "another usbqsd runs on " + run_dir.string() +
                 (holder.empty() ? std::string() : " (process " + holder + ")");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // The file is truncated before the write, so a longer number left by an earlier holder leaves
    // no stray digits behind.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The number is for people; the lock holds without it.
    [[maybe_unused]] const bool noted =
        ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) >= 0;
    return true;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace usbqsd::host
