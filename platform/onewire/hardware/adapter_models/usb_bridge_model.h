#pragma once
// A model of the 1-Wire USB bridge chip (usb_bridge_commands.h) with an emulated 1-Wire
// line behind it, reached through UsbTransport objects in place of libusb. It carries out
// every command at once, so its status pipe reports idle on the first poll.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/usb_transport.h"

namespace platform::onewire::adapter_models {

class UsbBridgeModel {
public:
    enum class Fault {
        None,
        Absent,     // not plugged in
        NoAccess,   // the device node's permissions keep the user out
        Busy,       // claimed by another program
        Unplugged,  // pulled out: every transfer fails with "no device"
        Silent,     // transfers time out
        Garbage,    // short status packets and mangled data
        Shorted,    // the 1-Wire line is shorted
    };

    explicit UsbBridgeModel(std::shared_ptr<EmulatedLine> line) : line_(std::move(line)) {}

    void SetFault(Fault fault) { fault_ = fault; }
    // A transport to hand the backend (it may make one per session).
    std::unique_ptr<UsbTransport> Connect();

private:
    class Transport;
    using Status = UsbTransport::Status;

    Status Open();
    Status Failure() const;
    Status Control(std::uint8_t request, std::uint16_t value, std::uint16_t index);
    Status BulkOut(std::span<const std::uint8_t> bytes);
    Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got);
    Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got);
    void Communicate(std::uint16_t command, std::uint16_t index);
    void Search(bool reset_first);

    const std::shared_ptr<EmulatedLine> line_;
    std::atomic<Fault> fault_{Fault::None};
    std::mutex mutex_;
    std::deque<std::uint8_t> to_line_;
    std::deque<std::uint8_t> from_line_;
    std::vector<std::uint8_t> results_;
};

}  // namespace platform::onewire::adapter_models
