/*
 * Emulates a family 21 logger whose memory image, clock, scratchpad and mission live together,
 * with BeginCommand as the entry point for each function command. BeginCommand reads the clock
 * once into now_ and lets the mission catch up, then returns a command object whose reads and
 * copies call back into Read and Copy. Copy enforces register access by address and mission state,
 * then passes written registers on to the clock, the oscillator and the mission. Save and Load
 * must keep the same field order.
 */
#include "platform/onewire/models/family21/family21_chip.h"

#include <algorithm>

#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models::family21 {
namespace {

constexpr std::uint16_t kReservedRegister1 = 0x20F;
constexpr std::uint16_t kReservedRegister2 = 0x210;

}  // namespace

Chip::Chip(const platform::Clock& host, double speed, std::unique_ptr<Environment> environment)
    : clock_(host, speed), environment_(std::move(environment)), mission_(memory_, *environment_) {
    // Addresses without memory behind them.
    std::fill(memory_.begin() + kEventsEnd, memory_.begin() + kHistogram, std::uint8_t{0xFF});
    std::fill(memory_.begin() + kHistogramEnd, memory_.begin() + kLog, std::uint8_t{0xFF});
    // A new chip reports its memory as cleared.
    memory_[kStatus] = kMemoryCleared;
}

std::unique_ptr<FunctionCommand> Chip::BeginCommand(std::uint8_t command, const FaultPlan& faults) {
    // now_ is fixed for the whole command, so all clock bytes read in one read memory show one
    // consistent time.
    now_ = clock_.Now();
    if (mission_.CatchUp(now_)) MarkChanged();
    // The enable bit arms clear memory for this one command only.
    const bool clear_enabled = (memory_[kControl] & kMemoryClearEnable) != 0;
    if (clear_enabled) {
        // Whatever command comes next disarms the bit, whether or not it is clear memory.
        memory_[kControl] &= static_cast<std::uint8_t>(~kMemoryClearEnable);
        MarkChanged();
    }

    switch (command) {
        case kWriteScratchpad:
            return MakeWriteScratchpad(scratchpad_, false);
        case kReadScratchpad:
            return MakeReadScratchpad(scratchpad_);
        case kCopyScratchpad:
            return MakeCopyScratchpad(
                scratchpad_,
                {0, {}, [this](std::uint16_t target, std::span<const std::uint8_t> data) {
                     return Copy(target, data);
                 }});
        case kReadMemory:
        case kReadMemoryCrc:
            return MakeReadMemory({command,
                                   command == kReadMemoryCrc,
                                   0,
                                   {},
                                   kMemorySize,
                                   [this](std::uint32_t address) { return Read(address); },
                                   faults.bad_crc_page});
        case kClearMemory:
            // Without arming, or while a mission runs, nothing happens, and no command object is
            // returned.
            if (clear_enabled && !mission_.Running()) {
                mission_.ClearMemory();
                MarkChanged();
            }
            return nullptr;
        case kConvertTemperature:
            if (!mission_.Running()) {
                mission_.Convert(now_);
                MarkChanged();
            }
            return nullptr;
        default:
            return nullptr;
    }
}

std::array<std::uint8_t, kClockBytes> Chip::ClockRegisters() const {
    const DateTimeRegisters time = ToRegisters(ToDateTime(now_));
    // The weekday, 1 to 7, is kept as an offset from the day number, since the date carries no
    // weekday of its own.
    const auto weekday = static_cast<std::uint8_t>((DayNumber(now_) + weekday_offset_) % 7 + 1);
    return {time[0], time[1], time[2], weekday, time[3], time[4], time[5]};
}

std::uint8_t Chip::Read(std::uint32_t address) const {
    if (address >= kClock && address < kClock + kClockBytes) {
        // Clock bytes come from now_, not memory_, so they keep running between copies.
        return ClockRegisters()[address - kClock];
    }
    return memory_[address];
}

ByteAccess Chip::Access(std::uint32_t address, bool mission_running) const {
    if (address < kRegisters) return ByteAccess::Writable;
    if (address < kMissionLockedEnd) {
        // While a mission runs, any copy touching these registers is refused as a whole.
        if (mission_running) return ByteAccess::Protected;
        const bool read_only = address == kReservedRegister1 || address == kReservedRegister2 ||
                               address == kCurrentTemperature;
        return read_only ? ByteAccess::ReadOnly : ByteAccess::Writable;
    }
    // Status (its mission bit is handled by Copy), mission stamp and counters.
    if (address < kRegistersEnd) return ByteAccess::ReadOnly;
    return ByteAccess::Protected;
}

bool Chip::Copy(std::uint16_t target, std::span<const std::uint8_t> data) {
    const bool running = mission_.Running();
    // Clock bytes not written keep the time they show now.
    const auto clock = ClockRegisters();
    std::copy(clock.begin(), clock.end(), memory_.begin() + kClock);
    const AccessRule access = [&](std::uint32_t address) { return Access(address, running); };
    if (!ApplyCopy(target, data, access, memory_)) return false;
    MarkChanged();

    const auto covers = [&](std::uint32_t address) { return Covers(target, data.size(), address); };
    // Any overlap with the clock bytes sets the clock from them.
    if (target < kClock + kClockBytes && target + data.size() > kClock) SetClock();
    if (covers(kControl)) clock_.SetRunning((memory_[kControl] & kOscillatorOff) == 0);
    // Status is read-only in memory, so the mission bit is taken from the copied data: writing 0
    // to it stops a running mission.
    if (covers(kStatus) && running && (data[kStatus - target] & kMissionRunning) == 0) {
        mission_.Stop();
    }
    // Runs after SetClock and SetRunning, so the mission sees the time and oscillator state this
    // copy set.
    if (covers(kSampleRate) && memory_[kSampleRate] != 0) mission_.RateWritten(clock_.Now());
    return true;
}

void Chip::SetClock() {
    const auto bytes = std::span(memory_).subspan(kClock, kClockBytes);
    const std::int64_t time =
        FromDateTime(FromRegisters({bytes[0], bytes[1], bytes[2], bytes[4], bytes[5], bytes[6]}));
    clock_.Set(time);
    now_ = time;
    const int weekday = bytes[3] & 0x07;
    // Example: weekday 3 written on day 10 gives ((3 - 1 - 10) % 7 + 7) % 7 = 6, and
    // ClockRegisters later gives (10 + 6) % 7 + 1 = 3.
    weekday_offset_ = static_cast<int>(((weekday - 1 - DayNumber(time)) % 7 + 7) % 7);
}

void Chip::Save(StateWriter& out) const {
    // The order must match Load: memory, clock, weekday offset, mission.
    out.Bytes(memory_);
    clock_.Save(out);
    out.U8(static_cast<std::uint8_t>(weekday_offset_));
    mission_.Save(out);
}

void Chip::Load(StateReader& in) {
    in.Bytes(memory_);
    clock_.Load(in);
    weekday_offset_ = in.U8();
    if (weekday_offset_ > 6) throw StateFileError("the state holds an invalid day of the week");
    // The mission loads against the time the clock showed when it was saved.
    mission_.Load(in, clock_.Anchor());
}

}  // namespace platform::onewire::models::family21
