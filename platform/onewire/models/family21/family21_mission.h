#pragma once
// The mission of the family-0x21 logger: it starts when a non-zero sample rate is
// written to cleared memory, waits out its start delay counting down at the clock's
// minute changes, and then measures on the minute every sample period: one byte per
// sample into the 2048-byte log (wrapping with roll-over, otherwise logging stops when
// the log is full while measuring goes on), the histogram, and the out-of-range event
// log against the alarm thresholds.
#include <cstdint>

#include "platform/onewire/models/common/sample_schedule.h"
#include "platform/onewire/models/environment/environment.h"
#include "platform/onewire/models/family21/family21_registers.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models::family21 {

// Temperature code: 0.5 °C steps from -40 °C, within the sensor's -40 to +85 °C.
std::uint8_t TemperatureCode(double celsius);

class Mission {
public:
    Mission(Memory& memory, const Environment& environment);

    bool Running() const { return (memory_[kStatus] & kMissionRunning) != 0; }

    // The sample rate register was written with a non-zero value: a mission starts
    // when the memory is cleared, none runs yet and the oscillator runs.
    void RateWritten(std::int64_t now);
    void Stop();
    // Mission stamp, sample counter, event log, histogram and alarm flags to 0; the
    // memory counts as cleared. The log itself keeps its bytes.
    void ClearMemory();
    // A temperature conversion outside a mission.
    void Convert(std::int64_t now);
    // Takes the samples due by `now` and counts the start delay down; true when the
    // memory changed.
    bool CatchUp(std::int64_t now);

    void Save(StateWriter& out) const;
    // Throws StateFileError for a mission the chip cannot have, or one that owes more
    // samples by `clock_time` (the saved clock) than the chip can count.
    void Load(StateReader& in, std::int64_t clock_time);

private:
    // An out-of-range event list of the event log (below or above the thresholds).
    struct EventList {
        std::uint16_t base = 0;
        std::uint8_t flag = 0;
        int entries = 0;
        bool ongoing = false;   // the previous sample was out of range
        bool recorded = false;  // and its event has an entry
    };

    void TakeSample(std::int64_t at);
    void Track(EventList& list, bool out_of_range, std::uint32_t sample_number);
    void WriteDelay(std::int64_t now);

    Memory& memory_;
    const Environment& environment_;
    SampleSchedule schedule_;
    std::int64_t start_minute_ = 0;  // the clock's minute number when the mission started
    std::uint32_t delay_ = 0;
    EventList low_{kLowEvents, kLowAlarmFlag};
    EventList high_{kHighEvents, kHighAlarmFlag};
};

}  // namespace platform::onewire::models::family21
