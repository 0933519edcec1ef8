#pragma once
// Where the USB serial driver's host keeps what other programs reach it by: the links of
// its published ports (<run dir>/COMn) and its control socket (<run dir>/control).
//
// The run dir is /run/usbqsd for a host started by root (the system's service) and
// $XDG_RUNTIME_DIR/usbqsd for one started by another user; port discovery looks in both.
// USBQSD_RUN_DIR, set to an absolute path, names the one run dir instead: hosts publish
// there by default and programs look nowhere else (a host on a dir of its own, a test
// that must not meet the machine's service).
#include <filesystem>

namespace platform::rundir {

// /run/usbqsd; $USBQSD_RUN_DIR when that is set.
std::filesystem::path SystemRunDir();
// $XDG_RUNTIME_DIR/usbqsd; empty when XDG_RUNTIME_DIR is not an absolute path or
// USBQSD_RUN_DIR is set.
std::filesystem::path UserRunDir();
// The run dir of a host started by this process's user (SystemRunDir() for root and
// whenever USBQSD_RUN_DIR is set).
std::filesystem::path DefaultRunDir();
// The control socket in `run_dir`.
std::filesystem::path ControlSocketPath(const std::filesystem::path& run_dir);
// The control socket of the host a program of this user talks to: the user's own host
// when one runs (its socket exists), else the system's.
std::filesystem::path HostControlSocket();

}  // namespace platform::rundir
