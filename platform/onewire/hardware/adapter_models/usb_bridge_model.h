#pragma once
// A model of the 1-Wire USB bridge chip (usb_bridge_commands.h) with an emulated 1-Wire
// line behind it, reached through UsbTransport objects in place of libusb. One transport
// at a time may have the chip open (claimed), as with a USB interface. Without real
// timing it carries out every command at once, so its status pipe reports idle on the
// first poll. With real timing every transfer takes its time on the bus and the chip
// works on the 1-Wire line meanwhile: its status pipe reports idle once the slots of the
// command are done at the line's speed.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_pacer.h"
#include "platform/onewire/hardware/adapter_models/model_timing.h"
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

    // A control or bulk transfer, from its start to its completion, through today's host
    // controllers; the status pipe is polled once a millisecond.
    static constexpr double kTransferUs = 500;
    static constexpr double kStatusIntervalUs = 1000;

    explicit UsbBridgeModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing = {})
        : line_(std::move(line)), pacer_(timing.Pacing()) {}

    void SetFault(Fault fault) { fault_ = fault; }
    // A transport to hand the backend.
    std::unique_ptr<UsbTransport> Connect();

    // How often a transport opened the chip, and whether one has it open now.
    int Opens() const { return opens_; }
    bool Claimed() const { return claimed_; }
    // USB transfers of every kind so far.
    std::int64_t Transfers() const { return transfers_; }

private:
    class Transport;
    using Status = UsbTransport::Status;

    Status Open();
    void Close();
    Status Failure() const;
    Status Control(std::uint8_t request, std::uint16_t value, std::uint16_t index);
    Status BulkOut(std::span<const std::uint8_t> bytes);
    Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got);
    Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got);
    bool Mode(std::uint16_t mode, std::uint16_t value);
    void Communicate(std::uint16_t command, std::uint16_t index);
    void Search(bool reset_first);
    // The transfer's time on the bus (with real timing); its end is the chip's "now".
    double Transfer(double us);

    const std::shared_ptr<EmulatedLine> line_;
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<int> opens_{0};
    std::atomic<bool> claimed_{false};
    std::atomic<std::int64_t> transfers_{0};
    std::mutex mutex_;
    LinePacer pacer_;  // under mutex_, as everything below
    std::deque<std::uint8_t> to_line_;
    std::deque<std::uint8_t> from_line_;
    std::vector<std::uint8_t> results_;
    BusSpeed speed_ = BusSpeed::Standard;
    double busy_until_us_ = 0;  // the chip works on the line until then
};

}  // namespace platform::onewire::adapter_models
