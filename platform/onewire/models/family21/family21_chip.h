#pragma once
// The family-0x21 logger's memory protocol: read memory (0xF0, and 0xA5 with CRC),
// the scratchpad commands (write 0x0F, read 0xAA, copy 0x55), clear memory (0x3C, only
// as the command right after a copy that set the memory-clear enable bit, and never
// during a mission) and temperature conversion (0x44, not during a mission). While a
// mission runs, the clock, threshold, rate, control and delay registers refuse writes;
// the status register's mission bit can still be written to 0, which ends the mission.
// The event log, histogram and log are written by the mission only.
#include <memory>

#include "platform/clock/clock.h"
#include "platform/onewire/models/common/chip_clock.h"
#include "platform/onewire/models/common/copy_rules.h"
#include "platform/onewire/models/common/scratchpad.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/family21/family21_mission.h"
#include "platform/onewire/models/family21/family21_registers.h"
#include "platform/onewire/models/logger_chip.h"

namespace platform::onewire::models::family21 {

class Chip final : public LoggerChip {
public:
    // A fresh logger: clock running at the host's time, memory cleared, no mission.
    Chip(const platform::Clock& host, double speed, std::unique_ptr<Environment> environment);

    std::unique_ptr<FunctionCommand> BeginCommand(std::uint8_t command,
                                                  const FaultPlan& faults) override;
    void Save(StateWriter& out) const override;
    void Load(StateReader& in) override;

private:
    std::uint8_t Read(std::uint32_t address) const;
    bool Copy(std::uint16_t target, std::span<const std::uint8_t> data);
    ByteAccess Access(std::uint32_t address, bool mission_running) const;
    std::array<std::uint8_t, kClockBytes> ClockRegisters() const;
    void SetClock();

    Memory memory_{};
    ChipClock clock_;
    const std::unique_ptr<Environment> environment_;
    Scratchpad scratchpad_{true};
    Mission mission_;
    std::int64_t now_ = 0;  // chip time at the start of the current command
    // The weekday register counts on its own: weekday = (day number + offset) mod 7 + 1.
    int weekday_offset_ = 6;  // 2000-01-01, day 0, was a Saturday (7)
};

}  // namespace platform::onewire::models::family21
