#pragma once
// The command line of usbqsd.
#include <filesystem>
#include <string>
#include <vector>

#include "usbqsd/host/adapter_spec.h"

namespace usbqsd::host {

struct HostOptions {
    std::vector<AdapterSpec> adapters;  // one quad adapter with open lines by default
    std::filesystem::path run_dir;      // empty: the default for the user
    std::filesystem::path registry;     // empty: the default for the user
    std::filesystem::path serial_devices = "/dev";
    double emulator_speed = 1.0;
    bool help = false;
    bool version = false;
};

extern const char kHostUsage[];

// Throws std::invalid_argument with a message for the user.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

}  // namespace usbqsd::host
