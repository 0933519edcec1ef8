#pragma once
// The mission of a family-0x41 logger. The start command begins it when no mission
// runs, the memory is cleared, the oscillator runs and the sample rate is not 0; the
// start delay (minutes) counts down in its register on the clock's minute boundaries
// (the first sample falls on the first boundary after the command plus the delay), the
// first sample stamps the mission start, and every sample period (minutes, or seconds
// with the high-speed bit) the chip measures, checks the enabled alarms and logs. The
// log memory holds one channel over 8 KB, or on a DS1923 logging both, temperature at
// 0x1000 and humidity at 0x2000, 4 KB each; a sample takes one byte or two (high byte
// first). When the log is full it wraps with roll-over, otherwise logging stops while
// measuring goes on.
#include <cstdint>

#include "platform/onewire/models/common/sample_schedule.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/family41/family41_registers.h"
#include "platform/onewire/models/family41/family41_sensor.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models::family41 {

class Mission {
public:
    Mission(Memory& memory, const Environment& environment, const Sensor& sensor);

    bool Running() const { return (memory_[kGeneralStatus] & kMissionRunning) != 0; }
    bool OscillatorOn() const { return (memory_[kRtcControl] & kOscillatorOn) != 0; }

    // The start mission command; false when the chip refuses it.
    bool Start(std::int64_t now);
    void Stop();
    // Mission stamp, sample counter and alarm flags to 0; the memory counts as cleared.
    void ClearMemory();
    // A forced conversion: the latest-reading registers get the present values.
    void Convert(std::int64_t now);
    // Takes the samples due by `now` and counts the start delay down; true when the
    // memory changed.
    bool CatchUp(std::int64_t now);

    void Save(StateWriter& out) const { schedule_.Save(out); }
    // Throws StateFileError for a mission the chip cannot have, or one that owes more
    // samples by `clock_time` (the saved clock) than the chip can count.
    void Load(StateReader& in, std::int64_t clock_time);

private:
    struct Readings {
        std::uint16_t temperature;
        std::uint16_t humidity;
    };

    Readings Measure(std::int64_t at);
    void TakeSample(std::int64_t at);
    void Log(const Readings& readings);
    void CheckAlarms(const Readings& readings);
    std::uint32_t DelayLeft(std::int64_t now) const;

    Memory& memory_;
    const Environment& environment_;
    const Sensor& sensor_;
    SampleSchedule schedule_;
};

}  // namespace platform::onewire::models::family41
