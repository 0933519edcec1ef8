#pragma once
// The table the sample-time tests of every view of a mission run over: each sample period
// the loggers offer (1 to 255 minutes) and a full mission of kMaxSamples samples whose
// first sample was taken on the minute (where a time a little short shows a minute
// early). Each sample's time is worked out on the calendar in whole seconds with
// std::chrono, independently of the program's date-time arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::testing {

inline constexpr int kLongestPeriod = 255;  // minutes

// The periods in blocks of kPeriodBlock, each block a test case of its own:
// INSTANTIATE_TEST_SUITE_P(Periods, Suite, kPeriodBlocks, PeriodBlockName), and the case
// runs the periods from GetParam() to BlockEnd(GetParam()) (exclusive).
inline constexpr int kPeriodBlock = 32;
inline const auto kPeriodBlocks = ::testing::Range(1, kLongestPeriod + 1, kPeriodBlock);
inline int BlockEnd(int first_period) {
    return std::min(first_period + kPeriodBlock, kLongestPeriod + 1);
}
inline std::string PeriodBlockName(const ::testing::TestParamInfo<int>& info) {
    return "From" + std::to_string(info.param);
}

// 5 January 2017, 09:05:00.
inline constexpr std::chrono::sys_seconds kFirstSample =
    std::chrono::sys_days{std::chrono::year{2017} / 1 / 5} + std::chrono::hours{9} +
    std::chrono::minutes{5};

inline std::chrono::sys_seconds ExpectedTime(int period_minutes, int index) {
    return kFirstSample + std::chrono::minutes{period_minutes} * index;
}

// The program's date-time (days since 30 December 1899) of a moment.
inline DateTime ToDateTime(std::chrono::sys_seconds moment) {
    using namespace std::chrono;
    const sys_days epoch{year{1899} / December / 30};
    return static_cast<double>((moment - epoch).count()) / 86400.0;
}

struct ExpectedFields {
    int Year, Month, Day, Hour, Minute, Second;
};

inline ExpectedFields FieldsOf(std::chrono::sys_seconds moment) {
    using namespace std::chrono;
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(unsigned{date.month()}),
            static_cast<int>(unsigned{date.day()}),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

// "2017-01-05T09:05:00".
inline std::string IsoSeconds(std::chrono::sys_seconds moment) {
    const ExpectedFields f = FieldsOf(moment);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d", f.Year, f.Month, f.Day,
                  f.Hour, f.Minute, f.Second);
    return text.data();
}

// "09:05".
inline std::string HhMm(std::chrono::sys_seconds moment) {
    const ExpectedFields f = FieldsOf(moment);
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%02d:%02d", f.Hour, f.Minute);
    return text.data();
}

// "5 янв 2017" (`two_digit_day`: "05 янв 2017").
inline std::string DayMonthYear(std::chrono::sys_seconds moment, bool two_digit_day = false) {
    const ExpectedFields f = FieldsOf(moment);
    std::array<char, 16> day{};
    std::snprintf(day.data(), day.size(), two_digit_day ? "%02d" : "%d", f.Day);
    return std::string(day.data()) + " " +
           LoggerState::MonthNames[static_cast<std::size_t>(f.Month)] + " " +
           std::to_string(f.Year);
}

}  // namespace zmt2::testing
