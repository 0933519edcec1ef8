#pragma once
// A device for tests: records what reaches it and answers every byte slot with `reply`;
// with `overdrive` it supports overdrive speed.
#include <vector>

#include "platform/onewire/device_model.h"

namespace platform::onewire::test {

class RecordingDevice final : public DeviceModel {
public:
    explicit RecordingDevice(const Rom& rom, std::uint8_t reply = 0xFF, bool overdrive = false)
        : rom_(rom), reply_(reply), overdrive_(overdrive) {}

    const Rom& RomCode() const override { return rom_; }
    void OnReset() override { ++resets; }
    void OnSelected() override { ++selections; }
    std::uint8_t TouchByte(std::uint8_t out) override {
        received.push_back(out);
        return out & reply_;
    }
    bool SupportsOverdrive() const override { return overdrive_; }
    void OnSpeed(BusSpeed to) override { speed = to; }

    int resets = 0;
    int selections = 0;
    std::vector<std::uint8_t> received;
    BusSpeed speed = BusSpeed::Standard;

private:
    const Rom rom_;
    const std::uint8_t reply_;
    const bool overdrive_;
};

}  // namespace platform::onewire::test
