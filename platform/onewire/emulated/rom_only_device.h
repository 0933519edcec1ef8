#pragma once
// A device that has nothing but its ROM, of a family the logger program does not serve
// (family 0x01, a serial number chip): it answers the search and ignores everything
// after its selection, so the line reads 0xFF from it.
#include "platform/onewire/device_model.h"

namespace platform::onewire {

constexpr std::uint8_t kRomOnlyFamily = 0x01;

class RomOnlyDevice final : public DeviceModel {
public:
    explicit RomOnlyDevice(const Rom& rom) : rom_(rom) {}

    const Rom& RomCode() const override { return rom_; }
    void OnReset() override {}
    void OnSelected() override {}
    std::uint8_t TouchByte(std::uint8_t) override { return 0xFF; }

private:
    const Rom rom_;
};

}  // namespace platform::onewire
