/*
 * Registers the built-in device models once per process, however many callers reach it: a ROM-only
 * model whose serial counts up from a fixed base by instance index, then the logger models.
 */
#include <mutex>

#include "platform/onewire/emulated/rom_only_device.h"
#include "platform/onewire/model_registry.h"
#include "platform/onewire/rom_code.h"
#include "platform/onewire/models/register_logger_models.h"

namespace platform::onewire {

void RegisterBuiltInModels() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDeviceModel("rom-only", [](const ModelOptions& options) {
            constexpr std::uint64_t kFirstSerial = 0x00000A5A0000;
            // Index 2 gets serial kFirstSerial + 2, so each instance has its own ROM.
            return std::make_unique<RomOnlyDevice>(
                MakeRom(kRomOnlyFamily, kFirstSerial + static_cast<std::uint64_t>(options.index)));
        });
        models::RegisterLoggerModels(RegisterDeviceModel);
    });
}

}  // namespace platform::onewire
