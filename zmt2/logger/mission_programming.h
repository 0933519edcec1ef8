#pragma once
// The operations that change a logger: set its clock from the computer's clock, start,
// stop, stop the clock, clear the memory, start a temperature conversion and store the
// temperature correction. Each returns 0 on success or the number of the step that
// failed. They read the decoded registers of the cycle and take effect on the logger
// only; the next register read shows what the logger made of them. Worker thread only.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stop_token>

#include "platform/clock/clock.h"
#include "zmt2/logger/logger_memory.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/mission_settings.h"

namespace zmt2 {

class MissionProgrammer {
public:
    MissionProgrammer(LoggerMemory& memory, LoggerState& state, platform::Clock& clock);

    // Waits for the next change of the computer's second and writes that time, so that
    // the logger's clock starts at the beginning of a second. Type 0: 1 restarting a
    // stopped clock, 3 writing the time; types 1 to 3: 1 period check, 2 oscillator
    // check, 3 writing the time. A stop request while waiting fails step 1.
    int SetClock(std::stop_token stop);
    // With StartDelayMinutes as the start delay. Type 0: 1 for any failure; types 1 to 3:
    // 1 period check, 2 oscillator check, 3 clear memory, 4 register write, 5 access,
    // 6 command frame.
    int StartMission(const MissionSettings& settings, std::stop_token stop);
    // Type 0: 1; types 1 to 3: 2 access, 3 command frame.
    int StopMission(std::stop_token stop);
    // Stops the clock of a type-0 logger without a mission; for the other types, or
    // while a mission runs, nothing is done. 1 on a failed write.
    int StopClock();
    int ClearMemory(std::stop_token stop);
    // 1 period check, 2 oscillator check (types 1 to 3), 3 access, 4 command frame.
    int ConvertTemperature(std::stop_token stop);
    // Stores CurrentDevice.Correction in pages 13 to 15; only page 14 decides (1).
    int WriteCorrection();
    // Make sure a family-0x41 logger has a sample period and a running oscillator.
    int EnsureSampleRate();
    int EnsureOscillator();

private:
    struct Registers {
        ChipKind kind = ChipKind::Family21;
        std::uint8_t type0_control = 0;
        std::uint8_t type0_status = 0;
        std::uint16_t sample_rate = 0;
        std::uint8_t rtc_control = 0;
        bool mission_running = false;
    };

    Registers Current() const;
    // The computer's local time just after its second changed; nothing when stopped.
    std::optional<DateTime> WaitForNextSecond(std::stop_token stop);
    int StartFamily21(const MissionSettings& settings, std::stop_token stop);
    int StartFamily41(const MissionSettings& settings, std::stop_token stop);
    // Sends a family-0x41 command with the password: `access_step` when the access fails,
    // the next number when the frame does.
    int PasswordCommand(std::uint8_t command, int access_step, std::stop_token stop);
    int Command(std::span<std::uint8_t> frame, int access_step);
    bool Write(std::uint16_t address, std::initializer_list<std::uint8_t> bytes);
    void Pause(std::stop_token stop);

    LoggerMemory& memory_;
    LoggerState& state_;
    platform::Clock& clock_;
};

}  // namespace zmt2
