#include "platform/onewire/hardware/adapter_models/line_driver_model.h"

#include "platform/onewire/hardware/line_driver_commands.h"

namespace platform::onewire::adapter_models {

using namespace line_driver;

LineDriverModel::LineDriverModel(std::shared_ptr<EmulatedLine> line) : line_(std::move(line)) {
    Start();
}

LineDriverModel::~LineDriverModel() {
    Stop();
}

void LineDriverModel::OnReceived(std::span<const std::uint8_t> chars, int baud) {
    const AdapterFault fault = Fault();
    if (fault == AdapterFault::Silent) return;
    if (baud != kBaud) return;  // framing errors: nothing the chip understands
    std::vector<std::uint8_t> answer;
    for (std::uint8_t c : chars) {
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
    if (fault == AdapterFault::Garbage) {
        for (std::uint8_t& c : answer) c = static_cast<std::uint8_t>(c * 7 + 0x35);
    }
    if (!answer.empty()) Send(answer, kBaud);
}

void LineDriverModel::Command(std::uint8_t command, std::vector<std::uint8_t>& answer) {
    if ((command & 0xE3) == kReset) {
        if (!timed_) {  // the first reset only times the host's bits
            timed_ = true;
            return;
        }
        search_.clear();
        const bool presence = line_->Reset();
        std::uint8_t code = presence ? kResetPresence : kResetNoPresence;
        if (Fault() == AdapterFault::Shorted) code = kResetShorted;
        answer.push_back(kResetAnswer | kChipVersion | code);
        return;
    }
    if (!timed_) return;
    if (command == kDataMode) {
        data_mode_ = true;
    } else if ((command & 0xEF) == kAcceleratorOff) {
        accelerator_ = (command & 0x10) != 0;
        search_.clear();
    } else if ((command & 0xE3) == 0x81) {  // a single time slot on an idle line
        const bool bit = (command & 0x10) != 0;
        answer.push_back(static_cast<std::uint8_t>((command & kBitAnswerMask) | (bit ? 0x03 : 0)));
    } else if (IsConfiguration(command)) {
        answer.push_back(command & 0xFE);
    }
}

void LineDriverModel::Data(std::uint8_t byte, std::vector<std::uint8_t>& answer) {
    if (!accelerator_) {
        answer.push_back(Fault() == AdapterFault::Shorted ? 0x00 : line_->TouchByte(byte));
        return;
    }
    search_.push_back(byte);
    if (search_.size() == static_cast<std::size_t>(kSearchBytes)) Accelerate(answer);
}

void LineDriverModel::Accelerate(std::vector<std::uint8_t>& answer) {
    for (int position = 0; position < 64; ++position) {
        std::uint8_t& byte = search_[static_cast<std::size_t>(position / 4)];
        const int shift = 2 * (position % 4);
        const SearchTriplet slots = line_->Triplet(((byte >> (shift + 1)) & 1) != 0);
        const bool disagreed = slots.id_bit == slots.complement_bit;
        byte = static_cast<std::uint8_t>(byte & ~(3u << shift));
        byte = static_cast<std::uint8_t>(byte | (disagreed ? 1u : 0u) << shift |
                                         (slots.direction ? 2u : 0u) << shift);
    }
    answer.insert(answer.end(), search_.begin(), search_.end());
    search_.clear();
}

}  // namespace platform::onewire::adapter_models
