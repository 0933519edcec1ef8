/*
 * Runs a family-0x41 mission in the chip's memory array. Start arms a SampleSchedule from the rate
 * and delay registers, and CatchUp lets TakeDue call TakeSample for each due sample before
 * rewriting the delay register. Each sample is measured through the Sensor, then counted, stamped
 * when first, logged and checked against alarms. Only the schedule is saved, and Load checks it
 * against the loaded sample counter and the saved clock.
 */
#include "platform/onewire/models/family41/family41_mission.h"

#include <algorithm>
#include <span>

#include "platform/onewire/models/common/bytes.h"
#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models::family41 {
namespace {

// The sample counters wrap at 24 bits.
constexpr std::uint32_t kCounterMask = 0xFFFFFF;
// Only the low 14 bits of the rate register count; the rest are ignored.
constexpr std::uint32_t kRateMask = 0x3FFF;
constexpr std::uint32_t kLogBytes = kMemorySize - kLog;
// Sample rates of 1 to 16383 seconds or minutes, a start delay of up to 2^24 - 1 minutes.
constexpr ScheduleLimits kScheduleLimits{{kMsPerSecond, kMsPerMinute}, kRateMask,
                                         0x1000000 * kMsPerMinute};

// Writes one sample of `width` bytes: the high byte, then the low byte.
void Store(std::span<std::uint8_t> memory, std::uint32_t address, int width, std::uint16_t value) {
    // A one-byte sample keeps only the high byte of the 16-bit code.
    memory[address] = static_cast<std::uint8_t>(value >> 8);
    if (width == 2) memory[address + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

Mission::Mission(Memory& memory, const Environment& environment, const Sensor& sensor)
    : memory_(memory), environment_(environment), sensor_(sensor) {}

bool Mission::Start(std::int64_t now) {
    // A rate of 0 after masking refuses the start, like the other checks below.
    const std::uint32_t rate = GetLe(std::span(memory_).subspan(kSampleRate, 2)) & kRateMask;
    if (Running() || (memory_[kGeneralStatus] & kMemoryCleared) == 0 || !OscillatorOn() ||
        rate == 0) {
        return false;
    }
    memory_[kGeneralStatus] =
        static_cast<std::uint8_t>((memory_[kGeneralStatus] & ~kMemoryCleared) | kMissionRunning);
    // The delay runs on the clock's whole minutes: the first sample falls on the first
    // minute boundary after the command, plus the delay.
    const std::int64_t delay = GetLe(std::span(memory_).subspan(kStartDelay, 3));
    // Only the period uses seconds; the delay is always in minutes. Example: rate 10 with the
    // seconds bit set gives a 10,000 ms period.
    const std::int64_t unit =
        (memory_[kRtcControl] & kRateInSeconds) != 0 ? kMsPerSecond : kMsPerMinute;
    // Example: now = 125,000 ms (minute 2) with delay 3 puts the first sample at (2 + 1 + 3) ×
    // 60,000 = 360,000 ms.
    schedule_ = SampleSchedule{(now / kMsPerMinute + 1 + delay) * kMsPerMinute, rate * unit, 0};
    return true;
}

void Mission::Load(StateReader& in, std::int64_t clock_time) {
    schedule_.Load(in, kScheduleLimits);
    schedule_.CheckCounted(GetLe(std::span(memory_).subspan(kMissionSamples, 3)));
    if (Running()) schedule_.CheckOwed(clock_time);
}

void Mission::Stop() {
    memory_[kGeneralStatus] &= static_cast<std::uint8_t>(~kMissionRunning);
}

void Mission::ClearMemory() {
    // The device counter and the log bytes keep their values.
    std::fill(memory_.begin() + kMissionStamp, memory_.begin() + kMissionStamp + 6,
              std::uint8_t{0});
    std::fill(memory_.begin() + kMissionSamples, memory_.begin() + kDeviceSamples, std::uint8_t{0});
    memory_[kAlarmStatus] = 0;
    memory_[kGeneralStatus] |= kMemoryCleared;
    schedule_ = SampleSchedule{};
}

void Mission::Convert(std::int64_t now) {
    Measure(now);
}

Mission::Readings Mission::Measure(std::int64_t at) {
    const Conditions conditions = environment_.At(at);
    Readings readings{sensor_.TemperatureCode(conditions.temperature), 0};
    PutLe(std::span(memory_).subspan(kLatestTemperature, 2), readings.temperature);
    // On a variant without humidity, the humidity code stays 0 and its register is not written.
    if (sensor_.variant().humidity) {
        readings.humidity = sensor_.HumidityCode(conditions.humidity, conditions.temperature);
        PutLe(std::span(memory_).subspan(kLatestHumidity, 2), readings.humidity);
    }
    return readings;
}

bool Mission::CatchUp(std::int64_t now) {
    if (!Running()) return false;
    const std::int64_t taken = schedule_.taken;
    // The delay snapshot and the schedule count decide the return value, as in the chip's change
    // check.
    const auto delay = std::span(memory_).subspan(kStartDelay, 3);
    const std::uint32_t delay_before = GetLe(delay);
    schedule_.TakeDue(now, [&](std::int64_t at) { TakeSample(at); });
    PutLe(delay, DelayLeft(now));
    return schedule_.taken != taken || GetLe(delay) != delay_before;
}

std::uint32_t Mission::DelayLeft(std::int64_t now) const {
    // Counted down at every minute boundary; 0 in the minute before the first sample.
    if (schedule_.Sampling(now)) return 0;
    return static_cast<std::uint32_t>(schedule_.first_ms / kMsPerMinute - 1 - now / kMsPerMinute);
}

void Mission::TakeSample(std::int64_t at) {
    const Readings readings = Measure(at);
    for (const std::uint16_t counter : {kMissionSamples, kDeviceSamples}) {
        const auto bytes = std::span(memory_).subspan(counter, 3);
        PutLe(bytes, (GetLe(bytes) + 1) & kCounterMask);
    }
    // schedule_.taken is read as this sample's index, so 0 marks the first sample.
    if (schedule_.taken == 0) {
        const DateTimeRegisters stamp = ToRegisters(ToDateTime(at));
        std::copy(stamp.begin(), stamp.end(), memory_.begin() + kMissionStamp);
    }
    Log(readings);
    CheckAlarms(readings);
}

void Mission::Log(const Readings& readings) {
    const std::uint8_t control = memory_[kMissionControl];
    const bool temperature = (control & kLogTemperature) != 0;
    const bool humidity = sensor_.variant().humidity && (control & kLogHumidity) != 0;
    if (!temperature && !humidity) return;
    const int temperature_width = (control & kTemperatureWide) != 0 ? 2 : 1;
    const int humidity_width = (control & kHumidityWide) != 0 ? 2 : 1;
    // Logging both channels splits the area in half. The slot count uses the widest logged sample,
    // so both channels share one index.
    const std::uint32_t area = temperature && humidity ? kLogBytes / 2 : kLogBytes;
    const int widest = std::max(temperature ? temperature_width : 1, humidity ? humidity_width : 1);
    // Example: both channels logged, temperature 2 bytes, humidity 1 byte, in 8 KB: area 4096,
    // widest 2, so capacity 2048 slots.
    const auto capacity = static_cast<std::int64_t>(area / static_cast<std::uint32_t>(widest));

    std::int64_t index = schedule_.taken;
    if (index >= capacity) {
        // When full, logging stops without roll-over, but measuring and alarms still run. With
        // roll-over, sample 2050 of 2048 slots goes to slot 2.
        if ((control & kRollOver) == 0) return;
        index %= capacity;
    }
    const auto slot = static_cast<std::uint32_t>(index);
    if (temperature)
        Store(memory_, kLog + slot * temperature_width, temperature_width, readings.temperature);
    if (humidity) {
        // Humidity moves to the second log only when temperature also logs. Otherwise it uses the
        // whole log from kLog.
        Store(memory_, (temperature ? kSecondLog : kLog) + slot * humidity_width, humidity_width,
              readings.humidity);
    }
}

// Thresholds are compared with the high byte of a reading.
void Mission::CheckAlarms(const Readings& readings) {
    const auto check = [&](std::uint16_t reading, std::uint16_t enable, std::uint16_t low,
                           std::uint8_t low_flag) {
        // Only the high byte is compared. Example: 0x1A80 is checked as 0x1A. The high threshold
        // sits at low + 1, and the high flag is low_flag << 1.
        const auto high_byte = static_cast<std::uint8_t>(reading >> 8);
        if ((memory_[enable] & kLowAlarm) != 0 && high_byte < memory_[low]) {
            // Flags are only set here; ClearMemory resets them.
            memory_[kAlarmStatus] |= low_flag;
        }
        if ((memory_[enable] & kHighAlarm) != 0 && high_byte > memory_[low + 1]) {
            memory_[kAlarmStatus] |= static_cast<std::uint8_t>(low_flag << 1);
        }
    };
    check(readings.temperature, kTemperatureAlarmEnable, kTemperatureLowThreshold,
          kTemperatureLowFlag);
    if (sensor_.variant().humidity) {
        check(readings.humidity, kHumidityAlarmEnable, kHumidityLowThreshold, kHumidityLowFlag);
    }
}

}  // namespace platform::onewire::models::family41
