#pragma once
// The device models that can be put on the emulated line, by name (the names of the
// --emulate option). Models register a factory; the registry builds one device per use.
// The registry is process-wide and thread-safe.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/device_model.h"

namespace platform::onewire {

// What a model needs to build one device.
struct ModelOptions {
    platform::Clock* clock = nullptr;  // never null when a factory is called
    // Distinct for every device on one line (its position in the list of models), so
    // that several devices of one model get different ROMs.
    int index = 0;
    // How many times faster than `clock` the device's own time runs (demonstrations).
    double speed = 1.0;
    // Where the device keeps its state between runs of the program; empty: nowhere.
    std::string state_file;
};

// Builds one device. May throw (std::runtime_error) with a message for the user, e.g.
// when a state file cannot be used.
using DeviceModelFactory = std::function<std::unique_ptr<DeviceModel>(const ModelOptions&)>;

// A later registration under the same name replaces the earlier one.
void RegisterDeviceModel(std::string name, DeviceModelFactory factory);

// Registers the models that come with the library (the loggers and a ROM-only device of
// a foreign family). Calling it again does nothing.
void RegisterBuiltInModels();

// The registered names, sorted.
std::vector<std::string> KnownDeviceModels();

// The factory registered under `name`; throws std::invalid_argument naming the known
// models when there is none.
DeviceModelFactory FindDeviceModel(std::string_view name);

inline std::unique_ptr<DeviceModel> CreateDeviceModel(std::string_view name,
                                                      const ModelOptions& options) {
    return FindDeviceModel(name)(options);
}

}  // namespace platform::onewire
