/*
 * Models a family-0x41 logger over one memory array shared with its Mission, and with a ChipClock
 * that supplies the time. Each command first reads the clock into now_ and lets the mission catch
 * up, so every reply and action in that command sees the same instant and the samples already due.
 * BeginCommand returns a FunctionCommand built from callbacks into this class: password checks,
 * memory reads, scratchpad copies and confirmed actions. Copies pass through ApplyCopy with the
 * access rules below, and then push any written clock or RTC-control bytes back into the
 * ChipClock.
 */
#include "platform/onewire/models/family41/family41_chip.h"

#include <algorithm>

#include "platform/onewire/models/common/bytes.h"
#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models::family41 {
namespace {

// The reserved bytes begin where the password area ends.
constexpr std::uint16_t kReservedRegisters = kPasswordsEnd;  // up to the calibration pages
constexpr std::uint32_t kPageSize = 32;

// Half-open range: begin is inside, end is not.
bool Within(std::uint32_t address, std::uint32_t begin, std::uint32_t end) {
    return address >= begin && address < end;
}

}  // namespace

Chip::Chip(const Variant& variant, const platform::Clock& host, double speed,
           std::unique_ptr<Environment> environment)
    : clock_(host, speed),
      environment_(std::move(environment)),
      sensor_(variant),
      mission_(memory_, *environment_, sensor_) {
    // The reserved registers and the gap up to the log read as 0xFF. All other memory starts at 0.
    std::fill(memory_.begin() + kReservedRegisters, memory_.begin() + kCalibration,
              std::uint8_t{0xFF});
    std::fill(memory_.begin() + kCalibrationEnd, memory_.begin() + kLog, std::uint8_t{0xFF});
    memory_[kConfiguration] = variant.configuration;
    memory_[kRtcControl] = kOscillatorOn;
    memory_[kGeneralStatus] = kMemoryCleared;
    // The same factory table is written to both calibration pages, each value big-endian at page +
    // 2 × i.
    for (const std::uint32_t page : {std::uint32_t{kCalibration}, kCalibration + kPageSize}) {
        for (std::size_t i = 0; i < kFactoryCalibration.size(); ++i) {
            PutBe16(std::span(memory_).subspan(page + 2 * i).first<2>(), kFactoryCalibration[i]);
        }
    }
}

std::unique_ptr<FunctionCommand> Chip::BeginCommand(std::uint8_t command, const FaultPlan& faults) {
    // This runs before the switch, so even an unknown command, which gets nullptr, advances the
    // mission.
    now_ = clock_.Now();
    if (mission_.CatchUp(now_)) MarkChanged();
    switch (command) {
        case kWriteScratchpad:
            return MakeWriteScratchpad(scratchpad_, true);
        case kReadScratchpad:
            return MakeReadScratchpad(scratchpad_);
        case kCopyScratchpad:
            return MakeCopyScratchpad(
                scratchpad_, {kPasswordBytes,
                              [this](std::span<const std::uint8_t> password) {
                                  return PasswordAccepted(password, false);
                              },
                              [this](std::uint16_t target, std::span<const std::uint8_t> data) {
                                  return Copy(target, data);
                              }});
        case kReadMemoryCrc:
            // Only this read accepts the read-only password (true). faults.bad_crc_page is passed
            // through to the read.
            return MakeReadMemory({command, true, kPasswordBytes,
                                   [this](std::span<const std::uint8_t> password) {
                                       return PasswordAccepted(password, true);
                                   },
                                   kMemorySize,
                                   [this](std::uint32_t address) { return Read(address); },
                                   faults.bad_crc_page});
        case kClearMemory:
            return Confirmed(&Chip::ClearMemory);
        case kStartMission:
            return Confirmed(&Chip::StartMission);
        case kStopMission:
            return Confirmed(&Chip::StopMission);
        case kForcedConversion:
            // A forced conversion takes no password (0 bytes) and reaches Convert directly.
            return MakeConfirmedCommand(0, {}, [this] { Convert(); });
        default:
            return nullptr;
    }
}

// Wraps a member action in a command that first checks the full-access password. The lambda
// captures the member pointer and calls it on this.
std::unique_ptr<FunctionCommand> Chip::Confirmed(void (Chip::*action)()) {
    return MakeConfirmedCommand(
        kPasswordBytes,
        [this](std::span<const std::uint8_t> password) {
            return PasswordAccepted(password, false);
        },
        [this, action] { (this->*action)(); });
}

void Chip::ClearMemory() {
    // Ignored while a mission runs. MarkChanged happens only when the memory really changes.
    if (mission_.Running()) return;
    mission_.ClearMemory();
    MarkChanged();
}

void Chip::StartMission() {
    // MarkChanged is called only if the mission accepted the start.
    if (mission_.Start(now_)) MarkChanged();
}

void Chip::StopMission() {
    if (!mission_.Running()) return;
    mission_.Stop();
    MarkChanged();
}

void Chip::Convert() {
    // Ignored during a mission or with the oscillator stopped.
    if (mission_.Running() || !mission_.OscillatorOn()) return;
    mission_.Convert(now_);
    MarkChanged();
}

bool Chip::PasswordAccepted(std::span<const std::uint8_t> password, bool read_only) const {
    // Checking is on only when the control byte equals kPasswordsOn; any other value accepts every
    // password. When on, the full password always passes and the read password passes only for
    // reads.
    if (memory_[kPasswordControl] != kPasswordsOn) return true;
    const auto matches = [&](std::uint16_t stored) {
        return std::ranges::equal(password, std::span(memory_).subspan(stored, kPasswordBytes));
    };
    return matches(kFullPassword) || (read_only && matches(kReadPassword));
}

std::uint8_t Chip::Read(std::uint32_t address) const {
    // Clock bytes are computed from now_ rather than memory, so reads show the running time.
    if (Within(address, kClock, kClock + kClockBytes)) {
        return ToRegisters(ToDateTime(now_))[address - kClock];
    }
    if (Within(address, kReadPassword, kPasswordsEnd)) return 0xFF;  // write-only
    return memory_[address];
}

ByteAccess Chip::Access(std::uint32_t address, bool mission_running) const {
    // The order matters. General memory stays writable during a mission, while everything from the
    // calibration end up, or any register while running, is protected.
    if (address < kRegisters) return ByteAccess::Writable;
    if (address >= kCalibrationEnd || mission_running) return ByteAccess::Protected;
    const bool read_only = Within(address, kLatestTemperature, kTemperatureAlarmEnable) ||
                           Within(address, kAlarmStatus, kStartDelay) ||
                           Within(address, kMissionStamp, kPasswordControl) ||
                           Within(address, kReservedRegisters, kCalibration);
    return read_only ? ByteAccess::ReadOnly : ByteAccess::Writable;
}

bool Chip::Copy(std::uint16_t target, std::span<const std::uint8_t> data) {
    // Clock bytes not written keep the time they show now.
    const DateTimeRegisters clock = ToRegisters(ToDateTime(now_));
    std::copy(clock.begin(), clock.end(), memory_.begin() + kClock);
    const bool running = mission_.Running();
    const AccessRule access = [&](std::uint32_t address) { return Access(address, running); };
    // A rejected copy leaves the change flag and the clock alone.
    if (!ApplyCopy(target, data, access, memory_)) return false;
    MarkChanged();
    // This is an overlap test of [target, target + size) with the clock bytes. Any overlap re-sets
    // the chip clock from all seven bytes.
    if (target < kClock + kClockBytes && target + data.size() > kClock) {
        DateTimeRegisters written;
        std::copy_n(memory_.begin() + kClock, kClockBytes, written.begin());
        clock_.Set(FromDateTime(FromRegisters(written)));
    }
    if (Covers(target, data.size(), kRtcControl)) {
        // A copy covering RTC control starts or stops the clock to match the oscillator bit.
        clock_.SetRunning((memory_[kRtcControl] & kOscillatorOn) != 0);
    }
    return true;
}

// Load reads in this same order. Memory must come first because Mission::Load checks the memory's
// sample counter.
void Chip::Save(StateWriter& out) const {
    out.Bytes(memory_);
    clock_.Save(out);
    mission_.Save(out);
}

void Chip::Load(StateReader& in) {
    in.Bytes(memory_);
    clock_.Load(in);
    mission_.Load(in, clock_.Anchor());
}

}  // namespace platform::onewire::models::family41
