#pragma once
// The family-0x41 loggers' memory protocol: read memory with CRC (0x69 + password),
// the scratchpad commands (write 0x0F, read 0xAA, copy 0x99 + password), and the
// commands confirmed by a dummy byte: clear memory (0x96 + password), start mission
// (0xCC + password), stop mission (0x33 + password) and forced conversion (0x55). While
// a mission runs everything from the register page up refuses writes, and clear memory
// and forced conversion are ignored; a conversion also needs the oscillator running.
// Passwords are checked only when the password control register holds 0xAA: reads
// accept the read or the full access password, everything else the full one.
#include <memory>

#include "platform/clock/clock.h"
#include "platform/onewire/models/common/chip_clock.h"
#include "platform/onewire/models/common/copy_rules.h"
#include "platform/onewire/models/common/scratchpad.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/family41/family41_mission.h"
#include "platform/onewire/models/family41/family41_registers.h"
#include "platform/onewire/models/family41/family41_sensor.h"
#include "platform/onewire/models/logger_chip.h"

namespace platform::onewire::models::family41 {

class Chip final : public LoggerChip {
public:
    // A fresh logger: clock running at the host's time, memory cleared, no mission,
    // factory calibration in pages 18 and 19.
    Chip(const Variant& variant, const platform::Clock& host, double speed,
         std::unique_ptr<Environment> environment);

    std::unique_ptr<FunctionCommand> BeginCommand(std::uint8_t command,
                                                  const FaultPlan& faults) override;
    void Save(StateWriter& out) const override;
    void Load(StateReader& in) override;

private:
    std::uint8_t Read(std::uint32_t address) const;
    bool Copy(std::uint16_t target, std::span<const std::uint8_t> data);
    ByteAccess Access(std::uint32_t address, bool mission_running) const;
    bool PasswordAccepted(std::span<const std::uint8_t> password, bool read_only) const;
    std::unique_ptr<FunctionCommand> Confirmed(void (Chip::*action)());
    void ClearMemory();
    void StartMission();
    void StopMission();
    void Convert();

    Memory memory_{};
    ChipClock clock_;
    const std::unique_ptr<Environment> environment_;
    const Sensor sensor_;
    Scratchpad scratchpad_{false};
    Mission mission_;
    std::int64_t now_ = 0;  // chip time at the start of the current command
};

}  // namespace platform::onewire::models::family41
