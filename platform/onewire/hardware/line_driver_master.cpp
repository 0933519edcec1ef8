#include "platform/onewire/hardware/line_driver_master.h"

#include <algorithm>
#include <array>

#include "platform/onewire/hardware/line_driver_commands.h"
#include "platform/onewire/hardware/line_driver_search.h"
#include "platform/onewire/rom_commands.h"

namespace platform::onewire {
namespace {

using namespace line_driver;

constexpr int kBreakMs = 4;
// The chip answers a byte within about 2 ms at 9600 baud (one character each way and
// eight time slots).
constexpr int kPerByteMs = 2;
// Bytes sent in one exchange: large blocks are split, so neither side's buffers fill.
constexpr std::size_t kChunk = 128;
// After a new rate: the chip's switch and the port's.
constexpr int kRateSettleMs = 5;
// How late the answer at a new rate may come: a port may take its new rate well after the
// call that set it returned, and hold what is written after it until then (a port that
// usbqsd publishes reaches its chip through the driver's line settings sequence, about
// 0.6 s, on a busy machine more).
constexpr int kNewRateAnswerMs = 1500;
// Long enough without power for an adapter fed from the port to start afresh.
constexpr int kPowerDownMs = 100;

}  // namespace

int LineDriverMaster::TimeoutFor(std::size_t bytes) const {
    return answer_ms_ + kPerByteMs * static_cast<int>(bytes);
}

SerialLine::Status LineDriverMaster::BringUp(const std::filesystem::path& device, int baud) {
    device_ = device;
    const SerialLine::Status opened = port_.Open(device, kBaud);
    if (opened != SerialLine::Status::Ok) return opened;
    if (ConfigureAtStart(NewRateMs()) && (baud <= kBaud || SwitchRate(baud) || BackToStart())) {
        return SerialLine::Status::Ok;
    }
    Fail();
    return SerialLine::Status::Failed;
}

int LineDriverMaster::NewRateMs() const {
    return port_.RateChanged() ? kNewRateAnswerMs : 0;
}

bool LineDriverMaster::ConfigureAtStart(int extra_ms) {
    // A chip that missed the break (a port that cannot send one) may have been in the
    // middle of a data block and answer wrongly once; one that does not answer is not
    // asked again.
    Answer answer = Configure(extra_ms);
    if (answer == Answer::Wrong) answer = Configure();
    return answer == Answer::Right;
}

bool LineDriverMaster::SwitchRate(int baud) {
    const auto rate = std::ranges::find_if(kRates.rbegin(), kRates.rend(), [&](const Rate& r) {
        return r.baud > kBaud && r.baud <= baud && port_.Takes(r.baud);
    });
    if (rate == kRates.rend()) return true;  // nothing faster to be had: 9600 it is
    std::vector<std::uint8_t> out;
    Mode(out, false);
    out.push_back(RateWrite(*rate));
    std::array<std::uint8_t, 1> answer{};
    if (!port_.Write(out, TimeoutFor(out.size()))) return false;
    // The chip answers at the old rate before it switches. A chip that answers at the new
    // one sends nothing readable here; the read-back tells either way.
    port_.Read(answer, TimeoutFor(1));
    if (!port_.SetBaud(rate->baud)) return false;
    clock_.SleepFor(kRateSettleMs);
    port_.DiscardInput();
    return RateReadBack(kNewRateAnswerMs);
}

bool LineDriverMaster::RateReadBack(int extra_ms) {
    const auto rate = std::ranges::find(kRates, port_.Baud(), &Rate::baud);
    if (rate == kRates.end()) return false;
    std::vector<std::uint8_t> out;
    Mode(out, false);
    out.push_back(ReadOf(kRateParameter));
    std::array<std::uint8_t, 1> answer{};
    return port_.Write(out, TimeoutFor(out.size())) &&
           port_.Read(answer, TimeoutFor(1) + extra_ms) == SerialLine::ReadResult::Ok &&
           answer[0] == ReadAnswer(rate->value);
}

bool LineDriverMaster::Alive() {
    return !Failed() && !port_.HungUp() && RateReadBack();
}

bool LineDriverMaster::BackToStart() {
    // The break of the set-up brings a chip at another rate back to 9600.
    if (port_.SetBaud(kBaud) && ConfigureAtStart(NewRateMs())) return true;
    // Not one that took no break: without power for a moment it starts afresh.
    port_.Close();
    clock_.SleepFor(kPowerDownMs);
    return port_.Open(device_, kBaud) == SerialLine::Status::Ok && ConfigureAtStart(NewRateMs());
}

bool LineDriverMaster::SetSpeed(BusSpeed speed) {
    if (Failed()) return false;
    speed_ = speed;
    return true;
}

std::uint8_t LineDriverMaster::SpeedBits() const {
    return speed_ == BusSpeed::Overdrive ? kSpeedOverdrive : kSpeedStandard;
}

bool LineDriverMaster::WrongAnswer() {
    trouble_at_speed_ = port_.Baud() > kBaud;
    return Fail();
}

LineDriverMaster::Answer LineDriverMaster::Configure(int extra_ms) {
    if (!port_.Break(kBreakMs)) return Answer::None;
    port_.DiscardInput();
    // 0xE3 brings a chip that missed the break back from data mode. The reset is the
    // timing byte of a chip that was reset; one that was not answers it.
    const std::vector<std::uint8_t> out = {kCommandMode,     kReset,        kPulldownSlewRate,
                                           kWriteOneLowTime, kSampleOffset, kBitOne};
    const std::array<std::uint8_t, 3> configured = {
        WriteAnswer(kPulldownSlewRate), WriteAnswer(kWriteOneLowTime), WriteAnswer(kSampleOffset)};
    std::array<std::uint8_t, 5> answer{};
    if (!port_.Write(out, TimeoutFor(out.size())) ||
        port_.Read(std::span(answer).first(4), TimeoutFor(out.size()) + extra_ms) !=
            SerialLine::ReadResult::Ok) {
        return Answer::None;
    }
    std::span<const std::uint8_t> tail = std::span(answer).first(4);
    if (ResetResult(answer[0])) {
        if (port_.Read(std::span(answer).subspan(4, 1), TimeoutFor(1)) !=
            SerialLine::ReadResult::Ok) {
            return Answer::Wrong;
        }
        tail = std::span(answer).subspan(1);
    }
    data_mode_ = false;
    chip_speed_ = BusSpeed::Standard;
    const bool right = std::equal(configured.begin(), configured.end(), tail.begin()) &&
                       IsBitAnswer(kBitOne, tail[3]);
    return right ? Answer::Right : Answer::Wrong;
}

void LineDriverMaster::Mode(std::vector<std::uint8_t>& out, bool data) {
    if (data_mode_ != data) out.push_back(data ? kDataMode : kCommandMode);
    data_mode_ = data;
}

bool LineDriverMaster::Exchange(const std::vector<std::uint8_t>& out,
                                std::span<std::uint8_t> answer) {
    if (Failed()) return false;
    if (!port_.Write(out, TimeoutFor(out.size()))) return Fail();
    switch (port_.Read(answer, TimeoutFor(out.size()))) {
        case SerialLine::ReadResult::Ok:
            return true;
        case SerialLine::ReadResult::TimedOut:
            return WrongAnswer();
        case SerialLine::ReadResult::Failed:
            break;
    }
    return Fail();
}

LineReset LineDriverMaster::Reset() {
    std::vector<std::uint8_t> out;
    Mode(out, false);
    out.push_back(kReset | SpeedBits());
    chip_speed_ = speed_;
    std::array<std::uint8_t, 1> answer{};
    if (!Exchange(out, answer)) return LineReset::AdapterFailed;
    const std::optional<LineReset> result = ResetResult(answer[0]);
    if (!result) {
        WrongAnswer();
        return LineReset::AdapterFailed;
    }
    return *result;
}

bool LineDriverMaster::Touch(std::span<std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::span<std::uint8_t> chunk = bytes.first(std::min(bytes.size(), kChunk));
        std::vector<std::uint8_t> out;
        if (chip_speed_ != speed_) {  // the accelerator's command sets the speed quietly
            Mode(out, false);
            out.push_back(kAcceleratorOff | SpeedBits());
            chip_speed_ = speed_;
        }
        Mode(out, true);
        for (std::uint8_t byte : chunk) {
            out.push_back(byte);
            if (byte == kCommandMode) out.push_back(byte);
        }
        if (!Exchange(out, chunk)) return false;
        bytes = bytes.subspan(chunk.size());
    }
    return true;
}

std::optional<Rom> LineDriverMaster::Search(const Rom& path, int last_discrepancy, int& last_zero) {
    if (Reset() != LineReset::Presence) return std::nullopt;
    std::array<std::uint8_t, 1> command = {kSearchRom};
    if (!Touch(command)) return std::nullopt;

    std::vector<std::uint8_t> out;
    Mode(out, false);
    out.push_back(kAcceleratorOn | SpeedBits());
    Mode(out, true);
    SearchBytes slots = SearchRequest(path, last_discrepancy);
    for (std::uint8_t byte : slots) {
        out.push_back(byte);
        if (byte == kCommandMode) out.push_back(byte);
    }
    if (!Exchange(out, slots)) return std::nullopt;
    out.clear();
    Mode(out, false);
    out.push_back(kAcceleratorOff | SpeedBits());
    if (!port_.Write(out, TimeoutFor(out.size()))) {
        Fail();
        return std::nullopt;
    }

    return SearchResult(slots, last_zero);
}

}  // namespace platform::onewire
