/*
 * Builds the Russian display texts from LoggerState into FormCaptions. Weekday and month names are
 * looked up with a range check, and numbers are printed through snprintf. ComposeClockTexts and
 * ComposeStatusTexts are the entry points. They read only the state and overwrite caption fields,
 * apart from StatusText in file mode.
 */
#include "zmt2/logger/status_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "zmt2/logger/text_format.h"

namespace zmt2 {

namespace {

constexpr std::int32_t kMinutesPerMonth = 30 * 1440;  // a month counts as 30 days

// Registers may hold values no calendar has; they show as empty names.
const std::string& WeekdayName(int weekday) {
    static const std::string kNone;
    // A negative index, or one past the table's end, gives the empty string.
    return weekday >= 0 && weekday < static_cast<int>(LoggerState::WeekdayNames.size())
               ? LoggerState::WeekdayNames[static_cast<std::size_t>(weekday)]
               : kNone;
}

const std::string& MonthName(int month) {
    static const std::string kNone;
    return month >= 0 && month < static_cast<int>(LoggerState::MonthNames.size())
               ? LoggerState::MonthNames[static_cast<std::size_t>(month)]
               : kNone;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    std::array<char, 96> buffer{};
    // Output longer than 95 characters is cut short by snprintf.
    std::snprintf(buffer.data(), buffer.size(), format, args...);
    return buffer.data();
}

}  // namespace

std::string LoggerClockText(int weekday, int day, int month, int year, int hour, int minute,
                            int second) {
    return WeekdayName(weekday) + Format(", %02d ", day) + MonthName(month) +
           Format(" 20%02d, %02d:%02d:%02d", year, hour, minute, second);
}

std::string StartStampText(int day, int month, int year, int hour, int minute) {
    return Format("%d ", day) + MonthName(month) + Format(" 20%02d, %d:%02d", year, hour, minute);
}

std::string PcClockText(DateTime now) {
    const CalendarTime time = DecodeDateTime(now);
    return WeekdayName(DayOfWeek(now)) + Format(", %02d ", time.Day) + MonthName(time.Month) +
           Format(" %d, ", time.Year) + FormatTime(now);
}

std::string PointsText(std::int32_t samples, std::int32_t period) {
    // Capped at kMaxSamples. n samples span n - 1 periods, so fewer than two give 0: 10 samples
    // every 15 minutes cover 135 minutes, "10 (2 час, 15 мин)".
    const std::int32_t n = std::min(samples, kMaxSamples);
    const std::int32_t duration = n < 2 ? 0 : (n - 1) * period;
    const std::int32_t months = duration / kMinutesPerMonth;
    const std::int32_t days = duration % kMinutesPerMonth / 1440;
    // A month is a whole number of days, so the remainder modulo a day is right. For example,
    // 50000 minutes give 1 month and 4 days, and the remaining 1040 minutes are 17 h 20 min.
    const std::int32_t rest = duration % 1440;
    if (months > 0) {
        return Format("%d (%d мес, %d дн, %d час, %d мин)", n, months, days, rest / 60, rest % 60);
    }
    if (days > 0) return Format("%d (%d дн, %d час, %d мин)", n, days, rest / 60, rest % 60);
    if (rest < 60) return Format("%d (%d мин)", n, rest);
    return Format("%d (%d час, %d мин)", n, rest / 60, rest % 60);
}

std::string MinutesSuffix(std::int32_t n) {
    // Decided by the last digit alone: 21 gives " минута" and 25 gives " минут". A negative n
    // falls to the default.
    switch (n % 10) {
        case 1:
            return " минута";
        case 2:
        case 3:
        case 4:
            return " минуты";
        default:
            return " минут";
    }
}

std::string MissionStateText(bool running, std::int32_t samples, std::uint16_t start_delay,
                             const std::string& start_stamp) {
    if (running) {
        // A running mission that has recorded nothing is still counting down its start delay.
        if (samples == 0) {
            return "Ожидание старта, " + std::to_string(start_delay) + MinutesSuffix(start_delay);
        }
        return "Идет, старт " + start_stamp;
    }
    // A stopped logger with no samples is reported as having cleared memory.
    return samples == 0 ? "Память очищена" : "Остановлен, старт " + start_stamp;
}

std::string ThresholdText(std::int32_t celsius) {
    return FormatFloat(celsius, 1) + " °C";
}

std::string CurrentValueText(bool file_mode, ChipKind kind, float celsius, float humidity) {
    if (file_mode) return kUnknownValueText;
    if (ProfileOf(kind).Humidity)
        return FormatFloat(celsius, 1) + "°C " + FormatFloat(humidity, 1) + " %";
    return FormatFloat(celsius, 1) + " °C";
}

void ComposeClockTexts(const LoggerState& state, DateTime now, FormCaptions& captions) {
    if (state.FileViewMode) {
        // File mode pairs the logger clock's weekday with the mission's start stamp instead of the
        // clock registers.
        captions.GaugeTimeText =
            WeekdayName(state.ClockWeekday) + ", " +
            StartStampText(state.MissionStartDay, state.MissionStartMonth, state.MissionStartYear,
                           state.MissionStartHour, state.MissionStartMinute);
    } else {
        captions.GaugeTimeText =
            LoggerClockText(state.ClockWeekday, state.ClockDay, state.ClockMonth, state.ClockYear,
                            state.ClockHour, state.ClockMinute, state.ClockSecond);
    }
    captions.PcTimeText = PcClockText(now);
}

void ComposeStatusTexts(const LoggerState& state, FormCaptions& captions) {
    const bool file_mode = state.FileViewMode;
    captions.CurrentValueText =
        CurrentValueText(file_mode, state.ChipType, state.CurrentT, state.CurrentH);
    captions.LowText = ThresholdText(state.LowAlarmT);
    captions.HighText = ThresholdText(state.HighAlarmT);
    // SampleRate is passed as the period in minutes.
    captions.PointsText = PointsText(state.MissionSamples, state.SampleRate);
    captions.TotalText = std::to_string(state.DeviceSamples);
    captions.PeriodText = std::to_string(state.SampleRate);
    // In file mode StatusText keeps its previous text.
    if (!file_mode) {
        captions.StatusText = MissionStateText(
            state.MissionRunning(), state.MissionSamples, state.StartDelay,
            StartStampText(state.MissionStartDay, state.MissionStartMonth, state.MissionStartYear,
                           state.MissionStartHour, state.MissionStartMinute));
    }
    captions.RollOverFlag = state.RollOverEnabled();
    captions.ButtonCaption = state.MissionRunning() ? "Стоп" : "Старт";
}

}  // namespace zmt2
