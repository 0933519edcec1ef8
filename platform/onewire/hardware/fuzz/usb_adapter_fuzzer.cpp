// libFuzzer entry: what a broken or hostile USB 1-Wire adapter (adapter type 6) answers:
// the results of its control requests and bulk transfers, its status packets and the
// bytes it returns. The backend brings the adapter up and runs resets, byte transfers and
// searches; whatever comes back, every call ends with a result or a failure, without a
// crash or a read out of bounds.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/hardware/fuzz/scripted_adapter.h"
#include "platform/onewire/hardware/usb_bridge_master.h"

namespace {

using platform::onewire::UsbTransport;

// The adapter's side of every transfer, from the script: a status byte (most values mean
// Ok), and for transfers towards the host a length byte and the bytes. Like the USB stack,
// it never hands over more than the transfer asked for. A script that has run out times
// out.
class ScriptedTransport final : public UsbTransport {
public:
    explicit ScriptedTransport(std::span<const std::uint8_t> script) : script_(script) {}

    Status Open() override { return Next(); }
    void Close() override {}
    Status Control(std::uint8_t, std::uint16_t, std::uint16_t, int) override { return Next(); }
    Status BulkOut(std::span<const std::uint8_t>, int) override { return Next(); }
    Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got, int) override {
        return In(bytes, got);
    }
    Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got, int) override {
        return In(packet, got);
    }

private:
    Status Next() {
        if (script_.empty()) return Status::TimedOut;
        const std::uint8_t code = script_[0];
        script_ = script_.subspan(1);
        static constexpr Status kFailures[] = {Status::NotFound, Status::NoAccess,
                                               Status::Busy,     Status::Gone,
                                               Status::TimedOut, Status::Failed};
        return code < 0xF0 ? Status::Ok : kFailures[code % std::size(kFailures)];
    }
    Status In(std::span<std::uint8_t> into, std::size_t& got) {
        got = 0;
        const Status status = Next();
        if (status != Status::Ok) return status;
        if (script_.empty()) return Status::TimedOut;
        const std::size_t length =
            std::min({std::size_t{script_[0]}, into.size(), script_.size() - 1});
        std::copy_n(script_.begin() + 1, length, into.begin());
        script_ = script_.subspan(1 + length);
        got = length;
        return Status::Ok;
    }

    std::span<const std::uint8_t> script_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::onewire;
    const fuzzing::FuzzInput input = fuzzing::SplitFuzzInput({data, size});
    platform::VirtualClock clock;
    UsbBridgeMaster master(std::make_unique<ScriptedTransport>(input.script), clock, 10);
    if (master.BringUp() != UsbTransport::Status::Ok) return 0;
    fuzzing::RunPlan(master, input.plan, 100, 64);  // over the FIFO
    return 0;
}
