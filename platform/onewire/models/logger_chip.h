#pragma once
// The chip behind a logger's ROM: its memory, clock, mission and function commands.
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/onewire/models/common/fault_plan.h"
#include "platform/onewire/models/common/function_commands.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models {

class LoggerChip {
public:
    virtual ~LoggerChip() = default;

    // The master sent the function command `command` after selecting the device. The
    // chip first brings its clock and mission up to the present; null: a command the
    // chip ignores (it leaves the line alone until the next reset).
    virtual std::unique_ptr<FunctionCommand> BeginCommand(std::uint8_t command,
                                                          const FaultPlan& faults) = 0;

    virtual void Save(StateWriter& out) const = 0;
    // Throws StateFileError when the state does not fit the chip.
    virtual void Load(StateReader& in) = 0;

    // True once after the memory, clock or mission changed.
    bool TakeChanged() { return std::exchange(changed_, false); }

protected:
    void MarkChanged() { changed_ = true; }

private:
    bool changed_ = false;
};

}  // namespace platform::onewire::models
