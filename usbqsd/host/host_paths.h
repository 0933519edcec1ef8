#pragma once
// Where the host keeps its files, and the rule that one host runs per run dir.
#include <filesystem>
#include <string>

namespace usbqsd::host {

// /var/lib/usbqsd/registry.db for root, else $XDG_STATE_HOME/usbqsd/registry.db (default
// ~/.local/state/usbqsd/registry.db); empty when neither can be had.
std::filesystem::path DefaultRegistryFile();

// Holds <run dir>/usbqsd.lock while the host runs (a lock the system drops when the
// process ends, however it ends).
class InstanceLock {
public:
    // Makes the run dir when missing. False, with the reason in `error`, when the dir
    // cannot be made or another host holds the lock (its process number is named).
    bool Take(const std::filesystem::path& run_dir, std::string* error);
    ~InstanceLock();

private:
    int fd_ = -1;
};

}  // namespace usbqsd::host
