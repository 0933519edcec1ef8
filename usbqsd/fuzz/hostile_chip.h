#pragma once
// For the driver's fuzz targets: the simulated bridge chip with a hostile side. Its
// descriptors carry patches from the input, and every transfer first takes a byte of the
// input: most values let the real chip answer, the others answer with what the input says
// (a status, and for IN transfers bytes, never more than the transfer asked for, as the
// USB host controller guarantees). Once it has answered Unplugged it stays unplugged, as
// a device does. Thread-safe, like every UsbDevice.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/usbsim/bridge_chip.h"
#include "usbqsd/fuzz/fuzz_machine.h"

namespace usbqsd::fuzzing {

class HostileChip final : public platform::usbsim::UsbDevice {
public:
    // Takes the descriptor patches from the start of `input`: a count (up to 16) and for
    // each a byte whose high bit picks the configuration descriptor (else the device
    // descriptor) and whose other bits give the offset, then the new value.
    HostileChip(platform::Clock& clock, platform::usbsim::ChipVariant variant, Input& input);

    platform::usbsim::BridgeChip& Real() { return real_; }

    std::vector<std::uint8_t> DeviceDescriptor() const override;
    std::vector<std::uint8_t> ConfigurationDescriptor() const override;
    platform::usbsim::TransferResult Control(const platform::usbsim::SetupPacket& setup,
                                             std::span<const std::uint8_t> out_data) override;
    platform::usbsim::TransferResult BulkOut(std::uint8_t endpoint,
                                             std::span<const std::uint8_t> data) override;
    platform::usbsim::TransferResult BulkIn(std::uint8_t endpoint, std::size_t max_length) override;
    platform::usbsim::TransferResult InterruptIn(std::uint8_t endpoint,
                                                 std::size_t max_length) override;
    bool Plugged() const override;
    void SetChangeListener(std::function<void()> listener) override;
    std::optional<std::int64_t> NextEventTick() override;

private:
    // Nothing when the real chip answers; else the hostile answer, with up to `max_in` bytes.
    std::optional<platform::usbsim::TransferResult> Hostile(std::size_t max_in,
                                                            std::size_t out_size);

    platform::usbsim::BridgeChip real_;
    std::vector<std::uint8_t> device_;
    std::vector<std::uint8_t> configuration_;
    mutable std::mutex mutex_;
    Input& input_;
    bool unplugged_ = false;
};

}  // namespace usbqsd::fuzzing
