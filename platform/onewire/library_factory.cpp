/*
 * Chooses the real-adapter library when no models are listed. Otherwise it registers the built-in
 * models and puts one emulated device per listed name on a shared line, each given its list
 * position as index and its own state file name.
 */
#include "platform/onewire/library_factory.h"

#include "platform/clock/system_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/hardware/hardware_adapter_library.h"
#include "platform/onewire/model_registry.h"

namespace platform::onewire {
namespace {

// The first device, or an empty name, keeps the name unchanged; "log.state" at index 2 gives
// "log.state.2".
std::string StateFileOf(const std::string& first, int index) {
    if (first.empty() || index == 0) return first;
    return first + "." + std::to_string(index);
}

}  // namespace

std::unique_ptr<AdapterLibrary> MakeAdapterLibrary(const LibraryOptions& options) {
    if (options.emulate.empty()) {
        HardwareOptions hardware;
        hardware.ports.dev = options.device_dir;
        hardware.clock = options.clock;
        hardware.standard_speed = options.standard_speed;
        return std::make_unique<HardwareAdapterLibrary>(std::move(hardware));
    }
    // Must run before CreateDeviceModel resolves names. An unknown name throws there, so no
    // library is returned.
    RegisterBuiltInModels();
    // The hardware branch passes the clock on as given, even null; only emulation substitutes the
    // system clock.
    platform::Clock* clock =
        options.clock != nullptr ? options.clock : &platform::SystemClock::Instance();
    auto line = std::make_shared<EmulatedLine>();
    for (std::size_t i = 0; i < options.emulate.size(); ++i) {
        const int index = static_cast<int>(i);
        line->Attach(CreateDeviceModel(
            options.emulate[i],
            {clock, index, options.emulator_speed, StateFileOf(options.emulator_state, index)}));
    }
    return std::make_unique<EmulatedAdapterLibrary>(std::move(line));
}

}  // namespace platform::onewire
