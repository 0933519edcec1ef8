#pragma once
// An emulated logger on the 1-Wire line: the ROM, the transaction around the chip's
// function commands, the injected faults, the bus time spent, and the state file. Both
// logger families support overdrive speed.
#include <memory>
#include <optional>
#include <string>

#include "platform/onewire/device_model.h"
#include "platform/onewire/models/common/bus_timing.h"
#include "platform/onewire/models/common/fault_plan.h"
#include "platform/onewire/models/logger_chip.h"
#include "platform/onewire/models/state/state_file.h"

namespace platform::onewire::models {

class LoggerModel final : public DeviceModel {
public:
    // Loads the chip's state from `state_file` when the file exists (none: no state
    // kept). Throws StateFileError when the file cannot be used; it is left as it is.
    LoggerModel(StateOwner owner, std::unique_ptr<LoggerChip> chip,
                std::optional<StateFile> state_file);
    // Saves the state.
    ~LoggerModel() override;

    const Rom& RomCode() const override { return owner_.rom; }
    void OnReset() override;
    void OnSelected() override;
    std::uint8_t TouchByte(std::uint8_t out) override;
    bool SupportsOverdrive() const override { return true; }
    void OnSpeed(BusSpeed speed) override { speed_ = speed; }

    FaultPlan& Faults() { return faults_; }
    const BusTiming& Timing() const { return timing_; }

    // Writes the state file now (nothing without one). Throws StateFileError.
    void SaveState();
    // Why the last automatic save (after a change) failed; empty if it did not.
    std::string StateNotice() const override { return state_error_; }

private:
    void SaveIfChanged();

    const StateOwner owner_;
    const std::unique_ptr<LoggerChip> chip_;
    const std::optional<StateFile> state_file_;
    FaultPlan faults_;
    BusTiming timing_;
    std::string state_error_;

    BusSpeed speed_ = BusSpeed::Standard;
    bool selected_ = false;
    bool command_seen_ = false;
    int transaction_bytes_ = 0;
    std::unique_ptr<FunctionCommand> command_;
};

}  // namespace platform::onewire::models
