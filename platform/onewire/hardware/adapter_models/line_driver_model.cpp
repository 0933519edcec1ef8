#include "platform/onewire/hardware/adapter_models/line_driver_model.h"

#include <algorithm>
#include <utility>

namespace platform::onewire::adapter_models {
namespace {

constexpr double kBitsPerChar = 10;  // start, eight data bits, stop

std::uint8_t Garbled(std::uint8_t c) {
    return static_cast<std::uint8_t>(c * 7 + 0x35);
}

}  // namespace

LineDriverModel::LineDriverModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing)
    : PtyPeer(timing), pacer_(timing.Pacing()), chip_(std::move(line)) {
    Start();
}

LineDriverModel::~LineDriverModel() {
    Stop();
}

void LineDriverModel::OnPowerDown() {
    chip_.PowerLoss();
}

void LineDriverModel::OnReceived(std::span<const std::uint8_t> chars, int baud) {
    const AdapterFault fault = Fault();
    if (fault == AdapterFault::Silent) return;
    // Characters at another rate than the chip's (or with the chip at inverted levels), or
    // garbled by a cable too slow for the rate, are framing errors: nothing the chip
    // understands.
    const int rate = chip_.Baud();
    if (rate == 0 || baud != rate ||
        (fault == AdapterFault::SlowLine && rate > LineDriverChip::kPowerUpBaud)) {
        return;
    }
    std::vector<LineDriverChip::Work> work;
    for (std::uint8_t c : chars) {
        work.push_back(chip_.Take(c, fault));
        // A new rate: the answer goes at the old one; what followed it at the old rate
        // are framing errors to the chip.
        if (chip_.Baud() != rate) break;
    }
    Answer(work, rate);
}

void LineDriverModel::Answer(const std::vector<LineDriverChip::Work>& work, int baud) {
    const double char_us = kBitsPerChar * 1e6 / baud;
    std::vector<std::uint8_t> answer;
    const double start = pacer_.Start();
    double received = start;
    double worked = start;
    double sent = start;
    for (const LineDriverChip::Work& w : work) {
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
    if (fault == AdapterFault::Garbage ||
        (fault == AdapterFault::SlowLine && baud > LineDriverChip::kPowerUpBaud)) {
        for (std::uint8_t& c : answer) c = Garbled(c);
    }
    Send(answer, baud);
}

}  // namespace platform::onewire::adapter_models
