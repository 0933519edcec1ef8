#include "platform/usbsim/onewire_line.h"

#include "platform/onewire/model_registry.h"

namespace platform::usbsim {

OneWireLine::OneWireLine(BridgeChip& chip, int uart, const std::vector<std::string>& models,
                         Clock& clock, double speed)
    : line_(std::make_shared<onewire::EmulatedLine>()) {
    onewire::RegisterBuiltInModels();
    for (std::size_t i = 0; i < models.size(); ++i) {
        line_->Attach(onewire::CreateDeviceModel(
            models[i],
            {.clock = &clock, .index = static_cast<int>(i), .speed = speed, .state_file = {}}));
    }
    // The adapter model lives on a pseudo-terminal; the UART reaches it there.
    adapter_ = std::make_unique<onewire::adapter_models::LineDriverModel>(line_);
    connector_ = std::make_unique<TtyLine>(chip, uart, adapter_->SlavePath());
}

OneWireLine::~OneWireLine() {
    connector_.reset();
    adapter_.reset();
}

}  // namespace platform::usbsim
