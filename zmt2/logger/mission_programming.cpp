/*
 * Programs a logger through LoggerMemory writes and commands: it sets the logger's clock, starts
 * and stops a mission, clears memory, starts a conversion and writes the temperature correction.
 * Each operation first takes a Current() snapshot of LoggerState under Lock() and branches on the
 * chip kind. Family 0x41 uses password commands to clear, start and stop and one register block
 * from 0x206, while other kinds use plain writes to their own registers. Results are small
 * integers: 0 for success, otherwise the step that failed, with Command turning an access failure
 * into the caller's step number and a frame failure into the next number. SetClock, StopClock and
 * StartFamily41 also update the LoggerState register copies they change.
 */
#include "zmt2/logger/mission_programming.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "zmt2/logger/bcd.h"
#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {

namespace {

// The clock block starts here: for family 0x21 it takes seconds, minutes, hours, weekday, day,
// month and year, and for family 0x41 the same fields without the weekday.
constexpr std::uint16_t kClockAddress = 0x200;
constexpr std::uint16_t kType1RatesAddress = 0x206;
constexpr std::uint16_t kType0ThresholdsAddress = 0x20B;
constexpr std::uint16_t kType0ControlAddress = 0x20E;
constexpr std::uint16_t kRtcControlAddress = 0x212;
constexpr std::uint16_t kType0StatusAddress = 0x214;
constexpr std::array<std::uint16_t, 3> kCorrectionAddresses{0x1A0, 0x1C0, 0x1E0};
constexpr std::size_t kCheckedCorrection = 1;  // page 14, the one identification reads

// Bits of the family 0x21 control register: SetClock clears the stopped bit and StopClock sets it.
constexpr std::uint8_t kClockStopped = 0x80;
constexpr std::uint8_t kMemoryClearEnable = 0x40;
constexpr std::uint8_t kType0RollOver = 0x08;
constexpr std::uint8_t kType0MissionRunning = 0x20;
constexpr std::uint8_t kOscillatorOn = 0x01;
constexpr std::uint8_t kLogBothWide = 0x0F;  // temperature and humidity, 16 bits each
constexpr std::uint8_t kType1RollOver = 0x10;
constexpr std::uint8_t kAlarmsLowAndHigh = 3;

// Command codes sent as the first byte of a frame; PasswordCommand follows the family 0x41 clear,
// start and stop codes with the password and 0xFF.
constexpr std::uint8_t kClearMemoryType0 = 0x3C;
constexpr std::uint8_t kConvertType0 = 0x44;
constexpr std::uint8_t kClearMemoryType1 = 0x96;
constexpr std::uint8_t kStartMissionType1 = 0xCC;
constexpr std::uint8_t kStopMissionType1 = 0x33;
constexpr std::uint8_t kConvertType1 = 0x55;

// Pause taken after a successful command before the next step.
constexpr std::int64_t kCommandPauseMs = 2;

std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t High(std::uint16_t value) {
    // Low and High split a 16-bit value: 300 minutes gives Low 44 and High 1, and both writes put
    // the low byte first.
    return static_cast<std::uint8_t>(value >> 8);
}

// The rounded high byte of a 16-bit code, as the family-0x41 alarm registers take it.
std::uint8_t AlarmByte(std::int32_t code) {
    // Example: the code 27264 is 106.5 units of 256 and rounds to 107; 65535 rounds to 256 and is
    // clamped to 255.
    return static_cast<std::uint8_t>(std::clamp(IntegerPart(code / 256.0 + 0.5), 0, 255));
}

std::uint8_t CodeByte(std::int32_t code) {
    // Clamps instead of wrapping: a period of 300 is written as 255, and a negative code as 0.
    return static_cast<std::uint8_t>(std::clamp(code, 0, 255));
}

}  // namespace

MissionProgrammer::MissionProgrammer(LoggerMemory& memory, LoggerState& state,
                                     platform::Clock& clock)
    : memory_(memory), state_(state), clock_(clock) {}

MissionProgrammer::Registers MissionProgrammer::Current() const {
    // One snapshot under Lock, so each operation branches on the kind and register copies of a
    // single moment.
    auto lock = state_.Lock();
    return {state_.ChipType,   state_.Type0Control, state_.Type0Status,
            state_.SampleRate, state_.RtcControl,   state_.MissionRunning()};
}

std::optional<DateTime> MissionProgrammer::WaitForNextSecond(std::stop_token stop) {
    using namespace std::chrono;
    const auto second = floor<seconds>(clock_.WallNow());
    for (;;) {
        const platform::Clock::WallTime now = clock_.WallNow();
        // Returns the first reading past the second boundary, so the whole seconds written trail
        // the PC clock by little more than the wake-up delay.
        if (floor<seconds>(now) != second) return LocalDateTime(now);
        // Example: at 12:00:05.700 it sleeps 300 ms; the floor of 1 ms keeps a remainder that
        // rounds to 0 from spinning.
        const auto left = duration_cast<milliseconds>(second + seconds(1) - now).count();
        // A stop request ends the wait, and SetClock then returns 1 without writing anything.
        if (!clock_.SleepFor(std::max<std::int64_t>(left, 1), stop)) return std::nullopt;
    }
}

int MissionProgrammer::SetClock(std::stop_token stop) {
    const std::optional<DateTime> now = WaitForNextSecond(stop);
    if (!now) return 1;
    const CalendarTime time = DecodeDateTime(*now);
    // Only two digits are kept: 2024 is written as 24.
    const int year = time.Year % 100;
    const Registers registers = Current();
    if (!IsFamily41(registers.kind)) {
        if ((registers.type0_control & kClockStopped) != 0) {
            const auto control =
                static_cast<std::uint8_t>(registers.type0_control & ~kClockStopped);
            {
                // The copy is changed before the write, so later Current() calls see the clock
                // running.
                auto lock = state_.Lock();
                state_.Type0Control = control;
            }
            if (!Write(kType0ControlAddress, {control})) return 1;
        }
        // The weekday is written as a plain number, not BCD, and is derived from the two-digit
        // year.
        const auto weekday = static_cast<std::uint8_t>(LoggerDayOfWeek(time.Day, time.Month, year));
        return Write(kClockAddress, {ToBcd(time.Second), ToBcd(time.Minute), ToBcd(time.Hour),
                                     weekday, ToBcd(time.Day), ToBcd(time.Month), ToBcd(year)})
                   ? 0
                   : 3;
    }
    // Family 0x41 codes: 1 for the rate, 2 for the oscillator, 3 for the clock write.
    if (EnsureSampleRate() != 0) return 1;
    if (EnsureOscillator() != 0) return 2;
    return Write(kClockAddress, {ToBcd(time.Second), ToBcd(time.Minute), ToBcd(time.Hour),
                                 ToBcd(time.Day), ToBcd(time.Month), ToBcd(year)})
               ? 0
               : 3;
}

int MissionProgrammer::StartMission(const MissionSettings& settings, std::stop_token stop) {
    return IsFamily41(Current().kind) ? StartFamily41(settings, stop)
                                      : StartFamily21(settings, stop);
}

int MissionProgrammer::StartFamily21(const MissionSettings& settings, std::stop_token stop) {
    Conversion conversion;  // family 0x21, without the correction
    const auto delay = static_cast<std::uint16_t>(state_.StartDelayMinutes.load());
    const std::uint8_t control = settings.RollOver ? kType0RollOver : 0;
    if (ClearMemory(stop) != 0) return 1;
    // Control, three zeros and the start delay (low byte first) go in before the threshold block
    // below, so the mission begins with these settings.
    if (!Write(kType0ControlAddress, {control, 0, 0, 0, Low(delay), High(delay)})) return 1;
    // Writing a period other than 0 starts the mission, after the start delay.
    const bool started =
        Write(kType0ThresholdsAddress,
              {CodeByte(conversion.FromTemperature(static_cast<float>(settings.LowLimit))),
               CodeByte(conversion.FromTemperature(static_cast<float>(settings.HighLimit))),
               CodeByte(settings.Period)});
    // For this family, a failure at any step returns 1.
    return started ? 0 : 1;
}

int MissionProgrammer::StartFamily41(const MissionSettings& settings, std::stop_token stop) {
    if (EnsureSampleRate() != 0) return 1;
    if (EnsureOscillator() != 0) return 2;
    if (ClearMemory(stop) != 0) return 3;
    auto delay = static_cast<std::uint16_t>(state_.StartDelayMinutes.load());
    // A delay of 0 is raised to one minute before it is written.
    if (delay == 0) delay = 1;
    const std::uint8_t control = settings.RollOver ? kLogBothWide | kType1RollOver : kLogBothWide;
    std::uint8_t low_alarm = 0;
    std::uint8_t high_alarm = 0;
    {
        // The thresholds use ConversionOf the current state, and the register copies are changed
        // under the same lock, so no reader sees them half set.
        auto lock = state_.Lock();
        const Conversion conversion = ConversionOf(state_);
        low_alarm = AlarmByte(conversion.FromTemperature(static_cast<float>(settings.LowLimit)));
        high_alarm = AlarmByte(conversion.FromTemperature(static_cast<float>(settings.HighLimit)));
        state_.TempAlarmEnable = kAlarmsLowAndHigh;
        state_.DataAlarmEnable = kAlarmsLowAndHigh;
        state_.RtcControl = kOscillatorOn;
        state_.MissionControl = control;
    }
    // Nineteen bytes from 0x206 to 0x218: period, 0, the temperature alarms, the humidity alarms
    // at the 0 and 100 % codes, four zeros, both alarm enables, the oscillator bit at offset 12
    // (kRtcControlAddress), control, two zeros, the delay low byte first, and 0.
    const bool written =
        Write(kType1RatesAddress,
              {CodeByte(settings.Period), 0, low_alarm, high_alarm, AlarmByte(HumidityCode(0.0f)),
               AlarmByte(HumidityCode(100.0f)), 0, 0, 0, 0, kAlarmsLowAndHigh, kAlarmsLowAndHigh,
               kOscillatorOn, control, 0, 0, Low(delay), High(delay), 0});
    if (!written) return 4;
    // The start command returns 5 on an access failure and 6 on a frame failure.
    return PasswordCommand(kStartMissionType1, 5, stop);
}

int MissionProgrammer::StopMission(std::stop_token stop) {
    const Registers registers = Current();
    // Family 0x41 returns 0, 2 or 3; family 0x21 clears only the running bit in its status copy
    // and writes it back, returning 0 or 1.
    if (IsFamily41(registers.kind)) return PasswordCommand(kStopMissionType1, 2, stop);
    const auto status = static_cast<std::uint8_t>(registers.type0_status & ~kType0MissionRunning);
    return Write(kType0StatusAddress, {status}) ? 0 : 1;
}

int MissionProgrammer::StopClock() {
    const Registers registers = Current();
    // Nothing is done, and success is reported, for family 0x41 or while a mission runs.
    if (IsFamily41(registers.kind) || registers.mission_running) return 0;
    const auto control = static_cast<std::uint8_t>(registers.type0_control | kClockStopped);
    {
        auto lock = state_.Lock();
        state_.Type0Control = control;
    }
    return Write(kType0ControlAddress, {control}) ? 0 : 1;
}

int MissionProgrammer::ClearMemory(std::stop_token stop) {
    // Access and frame failures both collapse to 1.
    if (IsFamily41(Current().kind)) return PasswordCommand(kClearMemoryType1, 1, stop) == 0 ? 0 : 1;
    // The enable bit arms the clear command that follows right after its write.
    if (!Write(kType0ControlAddress, {kMemoryClearEnable})) return 1;
    std::array<std::uint8_t, 1> frame{kClearMemoryType0};
    // Command returns 1 or 2 on failure, and either becomes 1; the pause follows only a successful
    // clear.
    if (Command(frame, 1) != 0) return 1;
    Pause(stop);
    return 0;
}

int MissionProgrammer::ConvertTemperature(std::stop_token stop) {
    if (!IsFamily41(Current().kind)) {
        std::array<std::uint8_t, 1> frame{kConvertType0};
        // Family 0x21 returns 0, 3 on an access failure or 4 on a frame failure, with no pause
        // afterwards.
        return Command(frame, 3);
    }
    // Family 0x41 returns 1 for the rate, 2 for the oscillator, then 3 or 4 from the command; the
    // pause follows only a successful conversion.
    if (EnsureSampleRate() != 0) return 1;
    if (EnsureOscillator() != 0) return 2;
    std::array<std::uint8_t, 2> frame{kConvertType1, 0xFF};
    const int result = Command(frame, 3);
    if (result == 0) Pause(stop);
    return result;
}

int MissionProgrammer::WriteCorrection() {
    float correction = 0.0f;
    {
        auto lock = state_.Lock();
        correction = state_.CurrentDevice.Correction;
    }
    // Half-degree steps from -5: a correction of 0.75 gives 5.75 × 2 = 11.5, whose integer part is
    // 11, and the complement byte is then 244.
    const auto code = static_cast<std::uint8_t>(IntegerPart((correction + 5.0f) * 2.0f));
    const auto complement = static_cast<std::uint8_t>(~code);
    bool checked = false;
    // All three copies are written even after one fails; only the result for the checked copy
    // decides the return value.
    for (std::size_t i = 0; i < kCorrectionAddresses.size(); ++i) {
        const bool written = Write(kCorrectionAddresses[i], {code, complement});
        if (i == kCheckedCorrection) checked = written;
    }
    return checked ? 0 : 1;
}

int MissionProgrammer::EnsureSampleRate() {
    // Only a zero rate is replaced, by 1 written low byte first; LoggerState's copy is left
    // unchanged.
    if (Current().sample_rate != 0) return 0;
    return Write(kType1RatesAddress, {1, 0}) ? 0 : 1;
}

int MissionProgrammer::EnsureOscillator() {
    // Writes the oscillator bit alone, and only when LoggerState's copy shows it off.
    if ((Current().rtc_control & kOscillatorOn) != 0) return 0;
    return Write(kRtcControlAddress, {kOscillatorOn}) ? 0 : 1;
}

int MissionProgrammer::PasswordCommand(std::uint8_t command, int access_step,
                                       std::stop_token stop) {
    // The frame is the command, then the password bytes, then 0xFF.
    std::vector<std::uint8_t> frame{command};
    frame.insert(frame.end(), LoggerState::DevicePassword.begin(),
                 LoggerState::DevicePassword.end());
    frame.push_back(0xFF);
    const int result = Command(frame, access_step);
    if (result == 0) Pause(stop);
    return result;
}

int MissionProgrammer::Command(std::span<std::uint8_t> frame, int access_step) {
    // Maps the result to 0, access_step or access_step + 1, so each caller chooses the numbers its
    // steps report.
    switch (memory_.SendCommand(frame)) {
        case LoggerMemory::CommandResult::Done:
            return 0;
        case LoggerMemory::CommandResult::AccessFailed:
            return access_step;
        case LoggerMemory::CommandResult::FrameFailed:
            break;
    }
    // FrameFailed, and any result not listed, ends up here.
    return access_step + 1;
}

bool MissionProgrammer::Write(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    // The span covers the initializer list's bytes, which stay valid for the length of this call.
    return memory_.WriteMemory(address, std::span(bytes.begin(), bytes.size()));
}

void MissionProgrammer::Pause(std::stop_token stop) {
    // The sleep's result is not checked; callers go on as if the pause had run.
    clock_.SleepFor(kCommandPauseMs, stop);
}

}  // namespace zmt2
