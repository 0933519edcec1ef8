/*
 * Tests the Russian status texts: point counts with their duration, minute word endings, mission
 * state, clock stamps, measured value and thresholds. It also tests ComposeStatusTexts and
 * ComposeClockTexts, which fill FormCaptions from a LoggerState.
 */
#include "zmt2/logger/status_texts.h"

#include <gtest/gtest.h>

#include "zmt2/logger/text_format.h"

namespace {

using zmt2::ChipKind;

// The duration is (samples − 1) × period minutes, with months of 30 days and leading zero units
// left out. Samples cap at 2048, so 5000 × 255 becomes 2047 × 255 = 521985 minutes. That is 12
// months (518400) plus 3585 minutes, which is 2 days, 11 hours and 45 minutes.
TEST(PointsText, DurationInItsShortestForm) {
    const struct {
        std::int32_t samples, period;
        const char* text;
    } cases[] = {
        {0, 5, "0 (0 мин)"},
        {1, 10, "1 (0 мин)"},
        {2, 59, "2 (59 мин)"},
        {2, 60, "2 (1 час, 0 мин)"},
        {25, 60, "25 (1 дн, 0 час, 0 мин)"},
        {181, 240, "181 (1 мес, 0 дн, 0 час, 0 мин)"},  // 43200 minutes
        {2048, 1, "2048 (1 дн, 10 час, 7 мин)"},
        {2049, 1, "2048 (1 дн, 10 час, 7 мин)"},
        {5000, 255, "2048 (12 мес, 2 дн, 11 час, 45 мин)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::PointsText(c.samples, c.period), c.text) << c.samples << " × " << c.period;
    }
}

// Only the last digit counts, so 11 takes " минута" and 12 " минуты", unlike usual Russian
// grammar.
TEST(MinutesSuffix, ByTheLastDigitAlone) {
    for (const int n : {1, 11, 21, 101}) EXPECT_EQ(zmt2::MinutesSuffix(n), " минута") << n;
    for (const int n : {2, 3, 4, 12, 22, 44}) EXPECT_EQ(zmt2::MinutesSuffix(n), " минуты") << n;
    for (const int n : {0, 5, 6, 9, 10, 20, 65535})
        EXPECT_EQ(zmt2::MinutesSuffix(n), " минут") << n;
}

// A running logger with no samples shows the wait in minutes; with samples it shows the start
// stamp. A stopped logger with no samples shows memory cleared, whatever the delay.
TEST(MissionStateText, ByRunningAndSamplesRecorded) {
    const std::string stamp = "5 янв 2017, 9:05";
    EXPECT_EQ(zmt2::MissionStateText(true, 0, 22, stamp), "Ожидание старта, 22 минуты");
    EXPECT_EQ(zmt2::MissionStateText(true, 3000, 0, stamp), "Идет, старт 5 янв 2017, 9:05");
    EXPECT_EQ(zmt2::MissionStateText(false, 0, 7, stamp), "Память очищена");
    EXPECT_EQ(zmt2::MissionStateText(false, 1, 0, stamp), "Остановлен, старт 5 янв 2017, 9:05");
}

// The logger year is two digits added to 2000. A weekday of 0 or month 25 gives an empty name.
// StartStampText pads neither day nor hour.
TEST(ClockTexts, LoggerStampAndComputer) {
    EXPECT_EQ(zmt2::LoggerClockText(2, 5, 1, 17, 13, 45, 7), "Пон, 05 янв 2017, 13:45:07");
    EXPECT_EQ(zmt2::LoggerClockText(0, 45, 25, 99, 3, 0, 0), ", 45  2099, 03:00:00");
    EXPECT_EQ(zmt2::StartStampText(5, 1, 17, 9, 5), "5 янв 2017, 9:05");
    EXPECT_EQ(zmt2::StartStampText(28, 12, 9, 23, 59), "28 дек 2009, 23:59");
    EXPECT_EQ(zmt2::PcClockText(zmt2::EncodeDateTime({2026, 3, 14, 12, 0, 5})),
              "Суб, 14 мар 2026, 12:00:05");
}

TEST(ValueTexts, CurrentValueAndThresholds) {
    EXPECT_EQ(zmt2::CurrentValueText(true, ChipKind::DS1923, 23.5f, 45.6f), "??? °С");
    EXPECT_EQ(zmt2::CurrentValueText(false, ChipKind::DS1923, 23.46f, 45.6f), "23,5°C 45,6 %");
    EXPECT_EQ(zmt2::CurrentValueText(false, ChipKind::Family21, 21.5f, 45.6f), "21,5 °C");
    EXPECT_EQ(zmt2::CurrentValueText(false, ChipKind::DS1922T, -0.04f, 0.0f), "0,0 °C");
    EXPECT_EQ(zmt2::ThresholdText(-40), "-40,0 °C");
    EXPECT_EQ(zmt2::ThresholdText(125), "125,0 °C");
}

TEST(ComposeStatusTexts, FileModeShowsTheStampAndKeepsTheStateText) {
    zmt2::LoggerState state;
    state.ChipType = ChipKind::DS1922L;
    state.GeneralStatus = 0x02;
    state.MissionControl = 0x10;
    // With 100 samples at period 10 the duration is 99 × 10 = 990 minutes, the "16 час, 30 мин"
    // expected below.
    state.MissionSamples = 100;
    state.SampleRate = 10;
    state.DeviceSamples = 123456;
    state.LowAlarmT = -5;
    state.HighAlarmT = 30;
    state.ClockWeekday = 5;
    state.MissionStartDay = 5;
    state.MissionStartMonth = 1;
    state.MissionStartYear = 17;
    state.MissionStartHour = 9;
    state.MissionStartMinute = 5;

    zmt2::FormCaptions captions;
    zmt2::ComposeStatusTexts(state, captions);
    EXPECT_EQ(captions.StatusText, "Идет, старт 5 янв 2017, 9:05");
    EXPECT_EQ(captions.PointsText, "100 (16 час, 30 мин)");
    EXPECT_EQ(captions.TotalText, "123456");
    EXPECT_EQ(captions.PeriodText, "10");
    EXPECT_EQ(captions.LowText, "-5,0 °C");
    EXPECT_EQ(captions.HighText, "30,0 °C");
    EXPECT_TRUE(captions.RollOverFlag);
    EXPECT_EQ(captions.ButtonCaption, "Стоп");

    // In file mode the state text set before is kept though GeneralStatus is now 0. The reading is
    // unknown and the button reads "Старт".
    state.FileViewMode = true;
    state.GeneralStatus = 0;
    zmt2::ComposeStatusTexts(state, captions);
    EXPECT_EQ(captions.StatusText, "Идет, старт 5 янв 2017, 9:05");
    EXPECT_EQ(captions.CurrentValueText, "??? °С");
    EXPECT_EQ(captions.ButtonCaption, "Старт");
    // In file mode the logger time shows the mission start stamp, with weekday 5 (Thursday),
    // instead of the logger clock.
    zmt2::ComposeClockTexts(state, zmt2::EncodeDateTime({2026, 3, 14}), captions);
    EXPECT_EQ(captions.GaugeTimeText, "Чтв, 5 янв 2017, 9:05");
    EXPECT_EQ(captions.PcTimeText, "Суб, 14 мар 2026, 00:00:00");
}

}  // namespace
