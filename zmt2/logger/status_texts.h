#pragma once
// The texts that the worker composes for the status tab and the clock panels of the
// main window, and the caption of its main button there.
#include <cstdint>
#include <string>

#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// "Пон, 05 янв 2017, 13:45:07": the logger clock.
std::string LoggerClockText(int weekday, int day, int month, int year, int hour, int minute,
                            int second);
// "5 янв 2017, 9:05": a mission's start stamp (two-digit year).
std::string StartStampText(int day, int month, int year, int hour, int minute);
// "Суб, 14 мар 2026, 12:00:00": the computer's clock.
std::string PcClockText(DateTime now);
// The samples recorded (capped at kMaxSamples) and the duration they cover.
std::string PointsText(std::int32_t samples, std::int32_t period);
// " минута", " минуты" or " минут" by the last digit of n.
std::string MinutesSuffix(std::int32_t n);
// The state of the mission, by the uncapped number of samples recorded.
std::string MissionStateText(bool running, std::int32_t samples, std::uint16_t start_delay,
                             const std::string& start_stamp);
// A threshold of whole °C: "-40,0 °C".
std::string ThresholdText(std::int32_t celsius);
// The current value while none is known: a mission file is shown, or a conversion runs.
inline constexpr char kUnknownValueText[] = "??? °С";
std::string CurrentValueText(bool file_mode, ChipKind kind, float celsius, float humidity);

// The logger-clock text (in file mode the mission's start stamp) and the PC-clock text.
// The caller holds state.Lock().
void ComposeClockTexts(const LoggerState& state, DateTime now, FormCaptions& captions);
// The status-tab texts, the roll-over box and the main button's caption; in file mode
// the state text stays as it was. The caller holds state.Lock().
void ComposeStatusTexts(const LoggerState& state, FormCaptions& captions);

}  // namespace zmt2
