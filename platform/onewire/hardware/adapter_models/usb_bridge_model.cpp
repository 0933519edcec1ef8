/*
 * Models the USB bridge chip behind a UsbTransport. Connect hands out a Transport that forwards
 * each call to the chip and gives up the claim when closed or destroyed. Bytes from BulkOut wait
 * in to_line_. A communication control request runs them on the emulated line as a reset, a block
 * or one search step; read bytes go to from_line_ for BulkIn, error results to results_ for
 * ReadStatus. The fault set from outside decides which calls fail and how. With pacing on, each
 * transfer and the line's own time are waited for, and ReadStatus reports pending commands until
 * that time has passed.
 */
#include "platform/onewire/hardware/adapter_models/usb_bridge_model.h"

#include <algorithm>
#include <utility>

#include "platform/onewire/hardware/usb_bridge_commands.h"
#include "platform/onewire/rom_code.h"

namespace platform::onewire::adapter_models {

using namespace usb_bridge;

class UsbBridgeModel::Transport final : public UsbTransport {
public:
    explicit Transport(UsbBridgeModel& chip) : chip_(chip) {}

    ~Transport() override { Close(); }

    // Closing first gives up a claim this transport already holds, so reopening does not fail as
    // Busy against itself.
    Status Open() override {
        Close();
        const Status opened = chip_.Open();
        open_ = opened == Status::Ok;
        return opened;
    }
    void Close() override {
        // The claim is released only by the transport that opened the chip, and only once, however
        // often Close runs.
        if (std::exchange(open_, false)) chip_.Close();
    }
    Status Control(std::uint8_t request, std::uint16_t value, std::uint16_t index, int) override {
        return chip_.Control(request, value, index);
    }
    Status BulkOut(std::span<const std::uint8_t> bytes, int) override {
        return chip_.BulkOut(bytes);
    }
    Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got, int) override {
        return chip_.BulkIn(bytes, got);
    }
    Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got, int) override {
        return chip_.ReadStatus(packet, got);
    }

private:
    UsbBridgeModel& chip_;
    bool open_ = false;
};

std::unique_ptr<UsbTransport> UsbBridgeModel::Connect() {
    return std::make_unique<Transport>(*this);
}

UsbBridgeModel::Status UsbBridgeModel::Open() {
    switch (fault_) {
        case Fault::Absent:
        case Fault::Unplugged:
            return Status::NotFound;
        case Fault::NoAccess:
            return Status::NoAccess;
        case Fault::Busy:
            return Status::Busy;
        default:
            break;
    }
    // The atomic exchange lets only one transport claim the chip; a second one gets Busy without
    // touching the counters or the queues.
    if (claimed_.exchange(true)) return Status::Busy;
    ++opens_;
    std::lock_guard lock(mutex_);
    // A new session starts with empty queues and without results left by the former owner.
    to_line_.clear();
    from_line_.clear();
    results_.clear();
    return Status::Ok;
}

void UsbBridgeModel::Close() {
    claimed_ = false;
}

// Counts every transfer; returns the pacer time at which the transfer ends, or 0 without pacing.
double UsbBridgeModel::Transfer(double us) {
    ++transfers_;
    if (!pacer_.On()) return 0;
    const double end = pacer_.Start() + us;
    pacer_.WaitUntil(end);
    return end;
}

// Only Unplugged and Silent make transfers fail; Garbage and Shorted let them through and act on
// the data instead.
UsbBridgeModel::Status UsbBridgeModel::Failure() const {
    switch (fault_) {
        case Fault::Unplugged:
            return Status::Gone;
        case Fault::Silent:
            return Status::TimedOut;
        default:
            return Status::Ok;
    }
}

UsbBridgeModel::Status UsbBridgeModel::Control(std::uint8_t request, std::uint16_t value,
                                               std::uint16_t index) {
    if (Failure() != Status::Ok) return Failure();
    std::lock_guard lock(mutex_);
    const double now = Transfer(kTransferUs);
    if (request == kControlRequest && value == kResetDevice) {
        to_line_.clear();
        from_line_.clear();
        results_.clear();
        speed_ = BusSpeed::Standard;
    } else if (request == kModeRequest) {
        if (!Mode(value, index)) return Status::Failed;  // the chip stalls the request
    } else if (request == kCommRequest) {
        const std::int64_t bus_before = line_->BusMicroseconds();
        const std::size_t results_before = results_.size();
        Communicate(value, index);
        // With the flush flag, any new result from this command empties both queues, dropping
        // bytes meant for and read from the line.
        if ((value & kFlagFlushOnError) != 0 && results_.size() > results_before) {
            to_line_.clear();
            from_line_.clear();
        }
        const auto bus_us = static_cast<double>(line_->BusMicroseconds() - bus_before);
        // Line time is added after the later of now and the former busy end, so commands queue up:
        // busy until 1000 µs, a command at 800 µs with 500 µs on the bus makes the chip busy until
        // 1500 µs.
        if (pacer_.On()) busy_until_us_ = std::max(busy_until_us_, now) + bus_us;
    }
    return Status::Ok;
}

// Only the speed mode is checked; other modes are accepted with no effect. Values above
// kSpeedOverdrive are refused, kSpeedOverdrive selects overdrive and any lower value standard
// speed.
bool UsbBridgeModel::Mode(std::uint16_t mode, std::uint16_t value) {
    if (mode != kModeSpeed) return true;
    if (value > kSpeedOverdrive) return false;
    speed_ = value == kSpeedOverdrive ? BusSpeed::Overdrive : BusSpeed::Standard;
    return true;
}

void UsbBridgeModel::Communicate(std::uint16_t command, std::uint16_t index) {
    const bool shorted = fault_ == Fault::Shorted;
    switch (command & kCommandMask) {
        case kCommReset & kCommandMask:
            // For a reset the index carries the speed; an invalid one makes the reset do nothing
            // and report nothing.
            if (!Mode(kModeSpeed, index)) break;
            if (shorted) {
                results_.push_back(kResultShorted);
            } else if (!line_->Reset(speed_)) {
                results_.push_back(kResultNoPresence);
            }
            break;
        case kCommBlock & kCommandMask:
            // Runs at most `index` queued bytes, fewer if fewer are queued. A shorted line still
            // uses up each byte and reads back zero.
            for (std::uint16_t i = 0; i < index && !to_line_.empty(); ++i) {
                from_line_.push_back(shorted ? 0x00 : line_->TouchByte(to_line_.front(), speed_));
                to_line_.pop_front();
            }
            break;
        case kCommSearch & kCommandMask:
            if (shorted) {
                results_.push_back(kResultShorted);
            } else {
                Search((command & kFlagResetFirst) != 0);
            }
            break;
        default:
            break;
    }
}

// The first eight queued bytes are the path; with fewer queued, they are used up and nothing else
// happens. Each of the 64 triplets takes the path's bit as the preferred branch. The answer is the
// eight ROM bytes, then eight bytes with a bit set wherever both bit and complement read 0.
void UsbBridgeModel::Search(bool reset_first) {
    Rom path{};
    for (std::uint8_t& byte : path) {
        if (to_line_.empty()) return;
        byte = to_line_.front();
        to_line_.pop_front();
    }
    if (reset_first && !line_->Reset(speed_)) {
        results_.push_back(kResultNoPresence);
        return;
    }
    line_->TouchByte(kSearchRom, speed_);
    Rom rom{};
    Rom disagreements{};
    for (int bit = 0; bit < 64; ++bit) {
        const SearchTriplet slots = line_->Triplet(RomBit(path, bit), speed_);
        // Both reads at 1 mean no device answered, so the search stops with no output.
        if (slots.id_bit && slots.complement_bit) return;  // nobody left: nothing found
        SetRomBit(rom, bit, slots.direction);
        SetRomBit(disagreements, bit, !slots.id_bit && !slots.complement_bit);
    }
    from_line_.insert(from_line_.end(), rom.begin(), rom.end());
    from_line_.insert(from_line_.end(), disagreements.begin(), disagreements.end());
}

UsbBridgeModel::Status UsbBridgeModel::BulkOut(std::span<const std::uint8_t> bytes) {
    if (Failure() != Status::Ok) return Failure();
    std::lock_guard lock(mutex_);
    Transfer(kTransferUs);
    // A write that would go past kFifoSize is refused whole, not partly queued.
    if (to_line_.size() + bytes.size() > kFifoSize) return Status::Failed;  // stalls
    to_line_.insert(to_line_.end(), bytes.begin(), bytes.end());
    return Status::Ok;
}

UsbBridgeModel::Status UsbBridgeModel::BulkIn(std::span<std::uint8_t> bytes, std::size_t& got) {
    got = 0;
    if (Failure() != Status::Ok) return Failure();
    std::lock_guard lock(mutex_);
    Transfer(kTransferUs);
    while (got < bytes.size() && !from_line_.empty()) {
        bytes[got++] = from_line_.front();
        from_line_.pop_front();
    }
    if (fault_ == Fault::Garbage) {
        for (std::size_t i = 0; i < got; ++i) bytes[i] = static_cast<std::uint8_t>(bytes[i] ^ 0x5A);
    }
    // Asking for bytes and getting none counts as a time-out; a zero-length read is Ok.
    return got == 0 && !bytes.empty() ? Status::TimedOut : Status::Ok;
}

UsbBridgeModel::Status UsbBridgeModel::ReadStatus(std::span<std::uint8_t> packet,
                                                  std::size_t& got) {
    got = 0;
    if (Failure() != Status::Ok) return Failure();
    std::lock_guard lock(mutex_);
    // The chip counts as idle when this status transfer ends at or after the busy end.
    const bool idle = Transfer(kStatusIntervalUs) >= busy_until_us_;
    std::vector<std::uint8_t> status(kStatusSize, 0);
    if (idle) {
        status[kStatusFlags] = kStatusIdle;
        // The byte count is capped at 255 to fit its one byte; the results follow the fixed part
        // and are handed out only once.
        status[kReceiveBytes] =
            static_cast<std::uint8_t>(std::min<std::size_t>(from_line_.size(), 255));
        status.insert(status.end(), results_.begin(), results_.end());
        results_.clear();
    } else {
        status[kCommandsPending] = 1;
    }
    if (fault_ == Fault::Garbage) status.resize(5);
    // Copies as much as the caller's packet holds; the rest of the status is lost.
    got = std::min(status.size(), packet.size());
    std::copy_n(status.begin(), got, packet.begin());
    return Status::Ok;
}

}  // namespace platform::onewire::adapter_models
