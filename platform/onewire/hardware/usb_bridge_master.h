#pragma once
// Adapter type 6: the USB adapter built on the 1-Wire USB bridge chip
// (usb_bridge_commands.h), through a UsbTransport. Every command is started with a vendor
// request and followed on the status pipe until the chip is idle again. The chip runs
// the line at both speeds.
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/usb_transport.h"

namespace platform::onewire {

class UsbBridgeMaster final : public LineMaster {
public:
    // `answer_ms`: how long a transfer may take.
    UsbBridgeMaster(std::unique_ptr<UsbTransport> transport, platform::Clock& clock, int answer_ms);
    ~UsbBridgeMaster() override;

    // Claims the chip, resets it, sets the line timing and checks that it reports idle.
    UsbTransport::Status BringUp();

    LineReset Reset() override;
    bool Touch(std::span<std::uint8_t> bytes) override;
    std::optional<Rom> Search(const Rom& path, int last_discrepancy, int& last_zero) override;
    bool HasOverdrive() const override { return true; }
    bool SetSpeed(BusSpeed speed) override;
    // Reads the status pipe once.
    bool Alive() override;

private:
    // Starts a communication command and waits until the chip is idle: the result codes it
    // reported (device arrivals left out); nothing when the adapter failed.
    std::optional<std::vector<std::uint8_t>> Run(std::uint16_t command, std::uint16_t index);
    std::optional<std::vector<std::uint8_t>> WaitIdle();
    bool Check(UsbTransport::Status status);

    std::unique_ptr<UsbTransport> transport_;
    platform::Clock& clock_;
    const int answer_ms_;
    BusSpeed speed_ = BusSpeed::Standard;
};

}  // namespace platform::onewire
