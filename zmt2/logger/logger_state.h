#pragma once
// The one record that the worker thread and the windows of ZMT2 share: settings, the
// requests that the window posts to the worker, the worker's link data, the decoded
// state of the connected logger (or of the mission opened from a file) and the mission.
//
// Who writes what, and how the other thread may read it:
//
// - Settings: written by the window thread (start-up, settings dialog, file open). The
//   ones the worker reads are atomics; the rest are read by windows only.
// - Requests and hand-over values: atomics, each written whole. The window posts a
//   request and the worker clears it once carried out; the worker posts some itself
//   (DownloadRequest, StopClockRequest, ReadCalibrationRequest, RefreshStartTab,
//   DataViewsStale). Both write PollDelay; ActivePage is the window's.
// - Link data: the worker's alone, except CurrentDevice and CurrentRomText, which the
//   window resets (Read data) and whose Correction the settings dialog sets. Both threads
//   touch CurrentDevice and CurrentRomText only under Lock(). SessionHandle is read by the
//   window only after the worker has ended.
// - Decoded logger state and mission data: written by the worker (register reads,
//   downloads) and by the window (file open). Every writer takes Lock() for the whole
//   change, so a mission is always replaced as a whole; a reader takes Lock() unless it
//   runs inside a synchronised call (the worker is waiting then) or is the worker itself
//   reading what only it writes.
// - Changes of several fields that must be seen together (posting a start or stop request
//   and disabling the main button, the start/stop tab set-up) are made under Lock(), and
//   the worker reads such requests under Lock().
//
// Lock() is never held across adapter traffic, a synchronised call or a dialog.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/onewire/adapter_library.h"
#include "zmt2/logger/chip_profiles.h"
#include "zmt2/logger/gauge_page.h"

namespace zmt2 {

inline constexpr int kMaxSamples = 2048;
inline constexpr int kHistogramClasses = 64;
inline constexpr int kMaxEvents = 12;

// Date-times count days since 30 December 1899, the time of day as the fraction.
using DateTime = double;

// The selected logger.
struct DeviceRecord {
    platform::onewire::RomWords Rom{};
    bool Present = false;
    std::int32_t LostCountdown = 0;
    float Correction = 0.0f;  // °C
};

// The reset value of CurrentDevice: family word 1, nothing present.
inline constexpr DeviceRecord DefaultDevice{{1, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0.0f};

// The downloaded (or opened) mission; replaced as a whole under LoggerState::Lock().
struct MissionData {
    std::int32_t SampleCount = 0;                        // samples in the arrays, 0..kMaxSamples
    std::array<float, kMaxSamples> Temperatures{};       // °C, oldest first
    std::array<float, kMaxSamples> Humidities{};         // %, oldest first (DS1923)
    DateTime FirstSampleTime = 0.0;                      // time of Temperatures[0]
    std::chrono::seconds SampleInterval{0};              // sample period (SampleTime)
    std::array<std::uint8_t, kMaxSamples> RawLog8{};     // family 0x21 log bytes
    std::array<std::uint16_t, kMaxSamples> RawTemp16{};  // family 0x41 log words
    std::array<std::uint16_t, kMaxSamples> RawHum16{};
    std::array<std::uint16_t, kHistogramClasses> Histogram{};  // 2 °C classes
    std::array<std::uint8_t, 96> AlarmLogRaw{};  // family 0x21 event log pages 17 to 19
    std::int32_t LowEventCount = 0;
    std::int32_t HighEventCount = 0;
    std::array<DateTime, kMaxEvents> LowEventStart{};
    std::array<DateTime, kMaxEvents> LowEventStop{};
    std::array<DateTime, kMaxEvents> HighEventStart{};
    std::array<DateTime, kMaxEvents> HighEventStop{};
};

class LoggerState {
public:
    LoggerState() = default;
    LoggerState(const LoggerState&) = delete;
    LoggerState& operator=(const LoggerState&) = delete;

    // The exclusion for multi-field changes (see above).
    [[nodiscard]] std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }

    // Derived tests of the decoded state.
    bool MissionRunning() const;
    bool MemoryCleared() const;
    bool RollOverEnabled() const;

    // --- Settings ---
    std::string IniPath;
    std::atomic<std::int32_t> PortNumber{1};
    std::atomic<std::int32_t> PortType{1};
    std::atomic<bool> ServiceMode{false};
    bool FlagComment1ToHeader = true;
    bool FlagComment2ToHeader = true;
    bool FlagDateToHeader = true;
    bool FlagTimeToHeader = true;
    bool FlagAskNeed = true;
    std::atomic<bool> FlagClockStopNeed{true};
    std::atomic<bool> FileViewMode{false};

    // --- Requests and hand-over values ---
    std::atomic<std::int32_t> PollDelay{1};   // milliseconds until the next cycle
    std::atomic<GaugePage> ActivePage{GaugePage::Status};
    std::atomic<bool> RecheckAdapter{true};
    std::atomic<bool> RefreshStartTab{true};
    std::atomic<bool> DataViewsStale{false};
    std::atomic<bool> StopClockRequest{false};
    std::atomic<bool> ReadCalibrationRequest{false};
    std::atomic<bool> WriteCalibrationRequest{false};
    std::atomic<std::int16_t> StartDelayMinutes{0};
    std::atomic<bool> StartMissionRequest{false};
    std::atomic<bool> StopMissionRequest{false};
    std::atomic<bool> RollOverGuard{false};
    std::atomic<bool> SetClockRequest{false};
    std::atomic<bool> ConvertRequest{true};
    std::atomic<bool> DownloadRequest{true};
    std::atomic<bool> WriteCorrectionRequest{false};
    std::atomic<bool> GraphRequest{false};
    std::atomic<bool> HistogramRequest{false};
    std::atomic<bool> StatisticsRequest{false};

    // --- Link data ---
    std::int32_t SessionHandle = 0;  // open adapter session, 0 = none
    platform::onewire::AdapterState AdapterState{};
    platform::onewire::RomWords RomScratch{};
    static constexpr platform::onewire::RomWords SearchRestartRom{1, 1, 1, 1, 1, 1, 1, 1};
    DeviceRecord CurrentDevice = DefaultDevice;  // under Lock()
    std::string CurrentRomText;                  // under Lock(); empty = none
    static constexpr std::array<std::uint8_t, 8> DevicePassword{};

    // --- Decoded logger state ---
    ChipKind ChipType = ChipKind::Family21;
    std::int32_t ClockSecond = 0;
    std::int32_t ClockMinute = 0;
    std::int32_t ClockHour = 0;
    std::int32_t ClockDay = 0;
    std::int32_t ClockMonth = 0;
    std::int32_t ClockYear = 0;     // 0..99 for 2000..2099
    std::uint8_t ClockWeekday = 0;  // 1 Sunday .. 7 Saturday
    std::int32_t LowAlarmT = 0;
    std::int32_t HighAlarmT = 0;
    std::int32_t LowAlarmH = 0;
    std::int32_t HighAlarmH = 0;
    std::uint16_t SampleRate = 0;  // minutes
    std::uint8_t Type0Control = 0;
    float CurrentT = 0.0f;
    float CurrentH = 0.0f;
    std::uint16_t StartDelay = 0;  // minutes
    std::uint8_t Type0Status = 0;
    std::uint8_t TempAlarmEnable = 0;
    std::uint8_t DataAlarmEnable = 0;
    std::uint8_t RtcControl = 0;
    std::uint8_t MissionControl = 0;
    std::uint8_t AlarmStatus = 0;
    std::uint8_t GeneralStatus = 0;
    std::uint8_t MissionStartSecond = 0;
    std::uint8_t MissionStartMinute = 0;
    std::uint8_t MissionStartHour = 0;
    std::uint8_t MissionStartDay = 0;
    std::uint8_t MissionStartMonth = 0;
    std::uint8_t MissionStartYear = 0;
    std::int32_t MissionSamples = 0;
    std::int32_t DeviceSamples = 0;
    std::array<std::uint8_t, 64> RegisterImage{};
    std::array<std::uint8_t, 32> CalibrationPage18{};
    std::array<std::uint8_t, 32> CalibrationPage19{};
    float TempCoeffA = 0.0f;
    float TempCoeffB = 0.0f;
    float TempCoeffC = 0.0f;
    float HumCoeffA = 0.0f;
    float HumCoeffB = 0.0f;
    float HumCoeffC = 0.0f;

    // --- Mission data ---
    MissionData Mission;

    // --- Constant tables (UTF-8; converted to Windows-1251 only where files are written) ---
    static const std::array<std::string, 8> WeekdayNames;         // 1 = Sunday, [0] empty
    static const std::array<std::string, 16> MonthNames;          // 1..12, others empty
    static const std::array<std::string, 13> MonthNamesGenitive;  // 1..12, [0] empty

private:
    mutable std::mutex mutex_;
};

// The program's one instance, reachable from both threads. Classes take the state by
// reference, so tests build their own.
LoggerState& GlobalLoggerState();

}  // namespace zmt2
