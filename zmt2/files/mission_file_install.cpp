/*
 * Copies a mission read from a file into the shared LoggerState. Every logger field changes inside
 * one Lock() scope, so the fields change together. Only after that are the data views flagged
 * stale.
 */
#include "zmt2/files/mission_file_install.h"

#include "zmt2/logger/text_format.h"

namespace zmt2::files {

void InstallMissionFile(LoggerState& state, const MissionFile& file) {
    // The file keeps a four-digit year and the state an offset from 2000. The reader accepts only
    // 2000..2099, so 2017 becomes 17 and fits a uint8_t.
    const auto year = static_cast<std::uint8_t>(file.Year - 2000);
    const auto weekday = static_cast<std::uint8_t>(DayOfWeek(file.Mission.FirstSampleTime));
    {
        auto lock = state.Lock();
        state.ChipType = file.ChipType;
        state.Mission = file.Mission;
        state.MissionStartYear = year;
        state.MissionStartMonth = static_cast<std::uint8_t>(file.Month);
        state.MissionStartDay = static_cast<std::uint8_t>(file.Day);
        state.MissionStartHour = static_cast<std::uint8_t>(file.Hour);
        state.MissionStartMinute = static_cast<std::uint8_t>(file.Minute);
        // Seconds are zeroed because a data line carries its time only to the minute.
        state.MissionStartSecond = 0;
        state.ClockYear = year;
        state.ClockMonth = file.Month;
        state.ClockDay = file.Day;
        state.ClockHour = file.Hour;
        state.ClockMinute = file.Minute;
        state.ClockSecond = 0;
        state.ClockWeekday = weekday;
        state.LowAlarmT = file.LowAlarmT;
        state.HighAlarmT = file.HighAlarmT;
        state.SampleRate = file.SampleRate;
        state.MissionSamples = file.Mission.SampleCount;
        state.DeviceSamples = file.Mission.SampleCount;
        // Both status bytes are cleared so the loaded mission is marked as not running.
        state.Type0Status = 0;
        state.GeneralStatus = 0;
    }
    // Set after the lock is released, once every installed field is in place.
    state.DataViewsStale = true;
}

}  // namespace zmt2::files
