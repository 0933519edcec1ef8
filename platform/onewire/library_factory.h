#pragma once
// Builds the adapter library the program works with: the emulated line with its devices
// when devices to emulate are given, otherwise the library for real adapters.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"

namespace platform::onewire {

struct LibraryOptions {
    // Device model names (see ParseEmulateOption); empty: real adapters.
    std::vector<std::string> emulate;
    // The time source of the emulated devices and of the real adapters' time-outs; null:
    // the system clock.
    platform::Clock* clock = nullptr;
    // How many times faster than the clock the emulated devices' time runs.
    double emulator_speed = 1.0;
    // State file of the first emulated device; the device at position n > 0 of the list
    // uses this name followed by "." and n. Empty: the devices keep no state.
    std::string emulator_state;
    // Where port discovery looks for the serial devices that COM port numbers name (real
    // adapters); the other places it looks are the system's (platform/ports).
    std::filesystem::path device_dir = "/dev";
    // Real adapters: the 1-Wire line always at standard speed and the serial line-driver
    // adapter at 9600 baud, for long or noisy lines.
    bool standard_speed = false;
};

// Throws what the device models throw (std::invalid_argument for an unknown model name,
// std::runtime_error for a device that cannot be built), with a message for the user.
std::unique_ptr<AdapterLibrary> MakeAdapterLibrary(const LibraryOptions& options);

}  // namespace platform::onewire
