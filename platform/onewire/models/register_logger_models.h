#pragma once
// Puts the emulated loggers into the device model registry under their model names.
// Header-only, so that the library of the emulated line can call it while this library
// needs nothing of that one's code.
#include <functional>
#include <string>

#include "platform/onewire/model_registry.h"
#include "platform/onewire/models/logger_factory.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::models {

// `add` is RegisterDeviceModel or a stand-in with its signature.
inline void RegisterLoggerModels(const std::function<void(std::string, DeviceModelFactory)>& add) {
    for (const LoggerKind kind : kLoggerKinds) {
        add(std::string(ModelName(kind)),
            [kind](const ModelOptions& options) -> std::unique_ptr<DeviceModel> {
                return MakeLogger(
                    kind, MakeRom(FamilyCode(kind), SerialNumber(kind, options.index)),
                    {options.clock, options.index, options.speed, options.state_file, nullptr});
            });
    }
}

}  // namespace platform::onewire::models
