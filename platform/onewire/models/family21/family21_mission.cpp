/*
 * Runs a family-0x21 mission directly in the memory array it shares with the chip, so every
 * register change it makes is what the next read sees. RateWritten arms a SampleSchedule, and each
 * later CatchUp runs TakeDue, which calls TakeSample once per due sample; TakeSample writes the
 * counters, the stamp, the log, the histogram and the event lists. The start-delay register is
 * then rewritten from the saved start minute. Save and Load keep only the state that lives outside
 * the memory, so the memory must be loaded before Mission::Load checks its counters.
 */
#include "platform/onewire/models/family21/family21_mission.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/onewire/models/common/bytes.h"
#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models::family21 {
namespace {

// Both sample counters are 24 bits wide, so 0xFFFFFF + 1 wraps to 0.
constexpr std::uint32_t kCounterMask = 0xFFFFFF;
// An event's duration byte saturates at this value instead of wrapping.
constexpr std::uint8_t kLongestDuration = 0xFF;
// Sample rates of 1 to 255 minutes, a start delay of up to 65535 minutes.
constexpr ScheduleLimits kScheduleLimits{{kMsPerMinute, kMsPerMinute}, 255, 0x10000 * kMsPerMinute};

}  // namespace

// Example: 21.3 °C gives (61.3 × 2) = 122.6, which rounds to 123. -50 °C clamps to 0, and +100 °C
// (280) clamps to 250, which is +85 °C.
std::uint8_t TemperatureCode(double celsius) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((celsius + 40.0) * 2.0), 0L, 250L));
}

Mission::Mission(Memory& memory, const Environment& environment)
    : memory_(memory), environment_(environment) {}

void Mission::RateWritten(std::int64_t now) {
    // Any failed condition returns silently. Clearing the memory-cleared bit below means a stopped
    // mission can't be restarted until ClearMemory runs again.
    if (Running() || (memory_[kStatus] & kMemoryCleared) == 0 ||
        (memory_[kControl] & kOscillatorOff) != 0) {
        return;
    }
    memory_[kStatus] =
        static_cast<std::uint8_t>((memory_[kStatus] & ~kMemoryCleared) | kMissionRunning);
    // Whole minutes only. Example: now = 125,000 ms gives minute 2; with a delay of 3, the first
    // sample falls at (2 + 3 + 1) × 60,000 = 360,000 ms.
    start_minute_ = now / kMsPerMinute;
    // The original delay is kept in delay_ because WriteDelay overwrites the register with the
    // minutes still left.
    delay_ = GetLe(std::span(memory_).subspan(kStartDelay, 2));
    schedule_ = SampleSchedule{(start_minute_ + delay_ + 1) * kMsPerMinute,
                               memory_[kSampleRate] * kMsPerMinute, 0};
}

// Only the running bit drops; the schedule, event lists and log stay as they are.
void Mission::Stop() {
    memory_[kStatus] &= static_cast<std::uint8_t>(~kMissionRunning);
}

void Mission::ClearMemory() {
    const auto zero = [&](std::uint32_t from, std::uint32_t to) {
        std::fill(memory_.begin() + from, memory_.begin() + to, std::uint8_t{0});
    };
    // The device sample counter is not cleared, and the log bytes are left untouched.
    zero(kMissionStamp, kDeviceSamples);  // the stamp and the mission sample counter
    zero(kLowEvents, kEventsEnd);
    zero(kHistogram, kHistogramEnd);
    memory_[kStatus] = static_cast<std::uint8_t>(
        (memory_[kStatus] & ~(kLowAlarmFlag | kHighAlarmFlag)) | kMemoryCleared);
    // The event lists restart empty, so new events are written from the first entry again.
    low_ = EventList{kLowEvents, kLowAlarmFlag};
    high_ = EventList{kHighEvents, kHighAlarmFlag};
    schedule_ = SampleSchedule{};
}

void Mission::Convert(std::int64_t now) {
    memory_[kCurrentTemperature] = TemperatureCode(environment_.At(now).temperature);
}

// Both the sample count and the delay register are snapshotted first, so the return value reports
// whether either changed.
bool Mission::CatchUp(std::int64_t now) {
    if (!Running()) return false;
    const std::int64_t taken = schedule_.taken;
    const std::uint32_t delay = GetLe(std::span(memory_).subspan(kStartDelay, 2));
    schedule_.TakeDue(now, [&](std::int64_t at) { TakeSample(at); });
    WriteDelay(now);
    return schedule_.taken != taken || GetLe(std::span(memory_).subspan(kStartDelay, 2)) != delay;
}

void Mission::WriteDelay(std::int64_t now) {
    std::int64_t left = 0;
    // Before sampling begins, the value left is the original delay minus the minutes elapsed since
    // the start. Example: delay_ 5, start minute 100, now minute 103 gives 2. Once sampling it
    // stays 0.
    if (!schedule_.Sampling(now)) {
        left = std::max<std::int64_t>(0, delay_ - (now / kMsPerMinute - start_minute_));
    }
    PutLe(std::span(memory_).subspan(kStartDelay, 2), static_cast<std::uint32_t>(left));
}

void Mission::TakeSample(std::int64_t at) {
    const std::uint8_t code = TemperatureCode(environment_.At(at).temperature);
    memory_[kCurrentTemperature] = code;

    const auto mission_samples = std::span(memory_).subspan(kMissionSamples, 3);
    const auto device_samples = std::span(memory_).subspan(kDeviceSamples, 3);
    // The new mission count becomes this sample's number in the event log.
    const std::uint32_t number = (GetLe(mission_samples) + 1) & kCounterMask;
    PutLe(mission_samples, number);
    PutLe(device_samples, (GetLe(device_samples) + 1) & kCounterMask);

    // schedule_.taken is read as this sample's index, so 0 marks the first sample.
    if (schedule_.taken == 0) {  // the stamp: minutes, hours, day, month, year
        const DateTimeRegisters time = ToRegisters(ToDateTime(at));
        std::copy(time.begin() + 1, time.end(), memory_.begin() + kMissionStamp);
    }

    std::int64_t index = schedule_.taken;
    // With roll-over, sample 2050 goes to index 2. Without it, indices from 2048 write nothing,
    // but the histogram and events are still updated.
    if (index >= kLogSize && (memory_[kControl] & kRollOver) != 0) index %= kLogSize;
    if (index < kLogSize) memory_[kLog + static_cast<std::uint32_t>(index)] = code;

    // Each bin spans 4 codes (2 °C). Code 123 goes to bin 30, at kHistogram + 60. Code 250 at most
    // gives bin 62, inside the 64 bins. A counter sticks at 0xFFFF.
    const auto bin = std::span(memory_).subspan(kHistogram + (code >> 2) * 2u, 2);
    PutLe(bin, std::min<std::uint32_t>(GetLe(bin) + 1, 0xFFFF));

    // The comparisons are strict, so a code equal to a threshold counts as in range.
    Track(low_, code < memory_[kLowThreshold], number);
    Track(high_, code > memory_[kHighThreshold], number);
}

// Entries hold the number of the sample that began the event (24 bits) and how many
// samples it lasted (saturating at 255). Events after the twelfth go unrecorded.
void Mission::Track(EventList& list, bool out_of_range, std::uint32_t sample_number) {
    // A sample in range ends any ongoing event, so the next out-of-range sample starts a new one.
    if (!out_of_range) {
        list.ongoing = false;
        return;
    }
    // The alarm flag is set for every out-of-range sample, even when the event gets no entry.
    memory_[kStatus] |= list.flag;
    if (list.ongoing) {
        // An event that found no free entry stays unrecorded for all of its samples.
        if (!list.recorded) return;
        // Byte 3 of the newest entry holds the duration of the ongoing event.
        std::uint8_t& duration = memory_[list.base + (list.entries - 1) * 4u + 3];
        if (duration < kLongestDuration) ++duration;
        return;
    }
    list.ongoing = true;
    // Example: the thirteenth event finds 12 entries, so recorded is false.
    list.recorded = list.entries < kEventEntries;
    if (!list.recorded) return;
    const std::uint32_t entry = list.base + list.entries * 4u;
    PutLe(std::span(memory_).subspan(entry, 3), sample_number);
    memory_[entry + 3] = 1;
    ++list.entries;
}

// The field order here must match Load exactly.
void Mission::Save(StateWriter& out) const {
    schedule_.Save(out);
    out.I64(start_minute_);
    out.U32(delay_);
    for (const EventList* list : {&low_, &high_}) {
        out.U8(static_cast<std::uint8_t>(list->entries));
        out.Bool(list->ongoing);
        out.Bool(list->recorded);
    }
}

void Mission::Load(StateReader& in, std::int64_t clock_time) {
    schedule_.Load(in, kScheduleLimits);
    start_minute_ = in.I64();
    delay_ = in.U32();
    // The start must fall inside the calendar, and the delay must fit the 16-bit register.
    if (start_minute_ < 0 || start_minute_ >= kCalendarEndMs / kMsPerMinute || delay_ > 0xFFFF) {
        throw StateFileError("the state holds an invalid mission start");
    }
    for (EventList* list : {&low_, &high_}) {
        list->entries = in.U8();
        list->ongoing = in.Bool();
        list->recorded = in.Bool();
        // A recorded event has its entry.
        if (list->entries > kEventEntries || (list->recorded && list->entries == 0)) {
            throw StateFileError("the state holds an invalid event log");
        }
    }
    // This checks the schedule against the sample counter in memory, which the chip has already
    // loaded.
    schedule_.CheckCounted(GetLe(std::span(memory_).subspan(kMissionSamples, 3)));
    if (Running()) schedule_.CheckOwed(clock_time);
}

}  // namespace platform::onewire::models::family21
