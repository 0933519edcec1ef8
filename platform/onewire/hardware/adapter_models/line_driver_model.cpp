#include "platform/onewire/hardware/adapter_models/line_driver_model.h"

#include <algorithm>
#include <utility>

#include "platform/onewire/hardware/line_driver_commands.h"

namespace platform::onewire::adapter_models {

using namespace line_driver;

namespace {

constexpr double kBitsPerChar = 10;  // start, eight data bits, stop

BusSpeed SpeedOf(std::uint8_t command) {
    return (command & kSpeedMask) == kSpeedOverdrive ? BusSpeed::Overdrive : BusSpeed::Standard;
}

std::uint8_t Garbled(std::uint8_t c) {
    return static_cast<std::uint8_t>(c * 7 + 0x35);
}

}  // namespace

LineDriverModel::LineDriverModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing)
    : PtyPeer(timing), line_(std::move(line)), pacer_(timing.Pacing()) {
    Start();
}

LineDriverModel::~LineDriverModel() {
    Stop();
}

void LineDriverModel::OnPowerDown() {
    baud_ = kBaud;
    timed_ = false;
    data_mode_ = false;
    escape_ = false;
    accelerator_ = false;
    speed_ = BusSpeed::Standard;
    configuration_.clear();
    search_.clear();
}

void LineDriverModel::OnReceived(std::span<const std::uint8_t> chars, int baud) {
    const AdapterFault fault = Fault();
    if (fault == AdapterFault::Silent) return;
    // Characters at another rate than the chip's, or garbled by a cable too slow for the
    // rate, are framing errors: nothing the chip understands.
    if (baud != baud_ || (fault == AdapterFault::SlowLine && baud_ > kBaud)) return;
    std::vector<Work> work;
    for (std::uint8_t c : chars) {
        const int rate = baud_;
        Work& done = work.emplace_back();
        const std::int64_t bus_before = line_->BusMicroseconds();
        Take(c, done.answer);
        done.bus_us = line_->BusMicroseconds() - bus_before;
        if (baud_ != rate) {
            // A new rate: the answer goes at the old one, then the chip switches; what
            // followed at the old rate are framing errors to it.
            const int next = std::exchange(baud_, rate);
            Answer(work, kBitsPerChar * 1e6 / rate);
            baud_ = next;
            return;
        }
    }
    Answer(work, kBitsPerChar * 1e6 / baud_);
}

void LineDriverModel::Answer(const std::vector<Work>& work, double char_us) {
    std::vector<std::uint8_t> answer;
    double start = pacer_.Start();
    double received = start;
    double worked = start;
    double sent = start;
    for (const Work& w : work) {
        received += char_us;
        if (w.bus_us > 0) worked = std::max(received, worked) + static_cast<double>(w.bus_us);
        for (std::uint8_t c : w.answer) {
            sent = std::max({received, worked, sent}) + char_us;
            answer.push_back(c);
        }
    }
    const double end = std::max({received, worked, sent});
    if (answer.empty()) {
        pacer_.Reserve(end);
        return;
    }
    pacer_.WaitUntil(end);
    const AdapterFault fault = Fault();
    if (fault == AdapterFault::Garbage || (fault == AdapterFault::SlowLine && baud_ > kBaud)) {
        for (std::uint8_t& c : answer) c = Garbled(c);
    }
    Send(answer, baud_);
}

void LineDriverModel::Take(std::uint8_t c, std::vector<std::uint8_t>& answer) {
    if (!data_mode_) {
        Command(c, answer);
    } else if (escape_) {
        escape_ = false;
        if (c == kCommandMode) {
            Data(c, answer);
        } else {
            data_mode_ = false;
            Command(c, answer);
        }
    } else if (c == kCommandMode) {
        escape_ = true;
    } else {
        Data(c, answer);
    }
}

void LineDriverModel::Command(std::uint8_t command, std::vector<std::uint8_t>& answer) {
    if ((command & 0xE3) == kReset) {
        if (!timed_) {  // the first reset only times the host's bits
            timed_ = true;
            return;
        }
        speed_ = SpeedOf(command);
        search_.clear();
        const bool presence = line_->Reset(speed_);
        std::uint8_t code = presence ? kResetPresence : kResetNoPresence;
        if (Fault() == AdapterFault::Shorted) code = kResetShorted;
        answer.push_back(kResetAnswer | kChipVersion | code);
        return;
    }
    if (!timed_) return;
    if (command == kDataMode) {
        data_mode_ = true;
    } else if ((command & 0xE3) == kAcceleratorOff) {
        accelerator_ = (command & 0x10) != 0;
        speed_ = SpeedOf(command);
        search_.clear();
    } else if ((command & 0xE3) == 0x81) {  // a single time slot on an idle line
        speed_ = SpeedOf(command);
        const bool bit = (command & 0x10) != 0;
        answer.push_back(static_cast<std::uint8_t>((command & kBitAnswerMask) | (bit ? 0x03 : 0)));
    } else if (IsConfiguration(command) || IsConfigurationRead(command)) {
        Configure(command, answer);
    }
}

void LineDriverModel::Configure(std::uint8_t command, std::vector<std::uint8_t>& answer) {
    if (IsConfigurationRead(command)) {
        const auto parameter = static_cast<std::uint8_t>((command & 0x0E) << 3);
        std::uint8_t value = configuration_[parameter];
        if (parameter == kRateParameter) {
            const auto rate = std::ranges::find(kRates, baud_, &Rate::baud);
            value = static_cast<std::uint8_t>(rate->value << 1);
        }
        answer.push_back(parameter | value);
        return;
    }
    const auto parameter = static_cast<std::uint8_t>(command & 0x70);
    const auto value = static_cast<std::uint8_t>(command & 0x0E);
    if (parameter == kRateParameter) {
        if (Fault() == AdapterFault::FixedRate) return;
        answer.push_back(command & 0xFE);
        const auto rate =
            std::ranges::find(kRates, static_cast<std::uint8_t>(value >> 1), &Rate::value);
        // The other values select inverted levels: no host understands the chip then.
        baud_ = rate == kRates.end() ? 0 : rate->baud;
        return;
    }
    configuration_[parameter] = value;
    answer.push_back(command & 0xFE);
}

void LineDriverModel::Data(std::uint8_t byte, std::vector<std::uint8_t>& answer) {
    if (!accelerator_) {
        answer.push_back(Fault() == AdapterFault::Shorted ? 0x00 : line_->TouchByte(byte, speed_));
        return;
    }
    search_.push_back(byte);
    if (search_.size() == static_cast<std::size_t>(kSearchBytes)) Accelerate(answer);
}

void LineDriverModel::Accelerate(std::vector<std::uint8_t>& answer) {
    for (int position = 0; position < 64; ++position) {
        std::uint8_t& byte = search_[static_cast<std::size_t>(position / 4)];
        const int shift = 2 * (position % 4);
        const SearchTriplet slots = line_->Triplet(((byte >> (shift + 1)) & 1) != 0, speed_);
        const bool disagreed = slots.id_bit == slots.complement_bit;
        byte = static_cast<std::uint8_t>(byte & ~(3u << shift));
        byte = static_cast<std::uint8_t>(byte | (disagreed ? 1u : 0u) << shift |
                                         (slots.direction ? 2u : 0u) << shift);
    }
    answer.insert(answer.end(), search_.begin(), search_.end());
    search_.clear();
}

}  // namespace platform::onewire::adapter_models
