// The start/stop tab on the window thread: its set-up from the logger's mission, its
// handlers, and the values and pickers the worker reads and writes.
#include "zmt2/app/start_stop_tab.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "zmt2/logger/text_format.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

using zmt2::ChipKind;

using zmt2::DateTime;

// Each test gets a fresh LoggerState and a StartStopTab built on it. The helpers look controls up
// by object name and dereference the result, so a renamed control makes a test crash rather than
// fail.
class StartStopTabTest : public ::testing::Test {
protected:
    QSpinBox& Spin(const char* name) { return *tab_.findChild<QSpinBox*>(name); }
    QString Duration() { return tab_.findChild<QLabel*>("PanelDuration")->text(); }
    QDateEdit& DatePicker() { return *tab_.findChild<QDateEdit*>("DateTimePickerDate"); }
    QTimeEdit& TimePicker() { return *tab_.findChild<QTimeEdit*>("DateTimePickerTime"); }
    std::pair<int, int> Range(const char* name) {
        return {Spin(name).minimum(), Spin(name).maximum()};
    }

    zmt2::LoggerState state_;
    // The tab holds the state it was given, so it must come after state_ here: members are built
    // in declaration order.
    zmt2::StartStopTab tab_{state_, nullptr};
    // Counts calls of the SignalRefreshEvents hook that the file-mode test installs on the tab.
    int refreshes_ = 0;
};

TEST_F(StartStopTabTest, DesignedStartValues) {
    // The label starts with its designed text. The period handler later replaces it with a
    // differently spaced one, as in "1 дн 10 час  7 мин" below.
    EXPECT_EQ(Duration(), "1 д. 10 час 07 мин");
    EXPECT_EQ(DatePicker().minimumDate(), QDate(2001, 1, 1));
    EXPECT_EQ(DatePicker().maximumDate(), QDate(2030, 12, 1));
    EXPECT_EQ(TimePicker().time(), QTime(0, 0, 1));
    EXPECT_TRUE(tab_.findChild<QCheckBox*>("CheckBoxSetClock")->isChecked());
    const zmt2::StartTabValues values = tab_.Values();
    EXPECT_EQ(values.Mission.Period, 1);
    EXPECT_EQ(values.Mission.HighLimit, 85);
    EXPECT_EQ(values.Mission.LowLimit, -40);
    EXPECT_FALSE(values.Mission.RollOver);
    EXPECT_TRUE(values.SetClockFromPc);
}

TEST_F(StartStopTabTest, SpinEditsChangeOnlyThroughTheirArrows) {
    QSpinBox& period = Spin("SpinEditPeriod");
    const auto press = [&period](Qt::Key key, const char* text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
        QCoreApplication::sendEvent(&period, &event);
    };
    // A typed digit is swallowed and the value stays 1; only the Up key and stepBy move it, one
    // step each.
    press(Qt::Key_7, "7");
    EXPECT_EQ(period.value(), 1);
    press(Qt::Key_Up, "");
    EXPECT_EQ(period.value(), 2);
    period.stepBy(1);  // the up arrow button
    EXPECT_EQ(period.value(), 3);
}

TEST_F(StartStopTabTest, PeriodChangeShowsTheLongestMissionAndHoldsPollingOff) {
    const struct {
        int period;
        const char* duration;
    } cases[] = {
        {255, "362 дн 11 час 45 мин"}, {1, "1 дн 10 час  7 мин"}, {10, "14 дн 5 час 10 мин"}};
    // Each case first drops PollDelay to 1, so reading 1000 afterwards proves the period change
    // set it and not an earlier case. The duration is the period times 2047 minutes: for 10 that
    // is 20470 min = 341 h 10 min = 14 d 5 h 10 min.
    for (const auto& c : cases) {
        state_.PollDelay = 1;
        Spin("SpinEditPeriod").setValue(c.period);
        EXPECT_EQ(Duration(), QString::fromUtf8(c.duration));
        EXPECT_EQ(state_.PollDelay, 1000);
    }
    // 300 is above the spin box's maximum, so Qt clamps it to 255.
    Spin("SpinEditPeriod").setValue(300);
    EXPECT_EQ(Spin("SpinEditPeriod").value(), 255);
}

TEST_F(StartStopTabTest, SetUpTakesTheLoggersMission) {
    const struct {
        ChipKind chip_type;
        int low;
        int high;
        std::uint16_t period;
        std::pair<int, int> range;
        int shown_low;
        int shown_high;
        int shown_period;
    } cases[] = {
        {ChipKind::DS1922T, 10, 100, 5, {0, 125}, 10, 100, 5},
        {ChipKind::DS1922L, -10, 30, 0, {-40, 85}, -10, 30, 1},
        {ChipKind::DS1922L, 30, -10, 7, {-40, 85}, -40, 85, 7},  // high below low: the full range
        {ChipKind::DS1922T, 50, 20, 7, {0, 125}, 0, 125, 7},
    };
    // The range follows the chip: 0..125 for DS1922T and -40..85 for DS1922L. A period of 0 is
    // shown as 1. A high threshold below the low one is replaced by the whole range.
    for (const auto& c : cases) {
        SCOPED_TRACE(zmt2::ProfileOf(c.chip_type).Name);
        state_.ChipType = c.chip_type;
        state_.LowAlarmT = c.low;
        state_.HighAlarmT = c.high;
        state_.SampleRate = c.period;
        // RefreshStartTab is cleared before SetUp so the later check proves SetUp set it. The 0x10
        // bit is what Values() reports as RollOver.
        state_.MissionControl = 0x10;  // roll-over
        state_.RefreshStartTab = false;
        tab_.SetUp();
        EXPECT_EQ(Range("SpinEditHigh"), c.range);
        EXPECT_EQ(Range("SpinEditLow"), c.range);
        EXPECT_EQ(Spin("SpinEditLow").value(), c.shown_low);
        EXPECT_EQ(Spin("SpinEditHigh").value(), c.shown_high);
        EXPECT_EQ(Spin("SpinEditPeriod").value(), c.shown_period);
        EXPECT_TRUE(tab_.Values().Mission.RollOver);
        EXPECT_TRUE(state_.RefreshStartTab);
        EXPECT_EQ(state_.LowAlarmT, c.low);  // outside file mode the thresholds stay
        EXPECT_EQ(state_.HighAlarmT, c.high);
    }
}

// A running DS1922L with no samples yet has a delayed start pending. With StartDelay 89 and the
// clock at 23:00 on 14 March 2026, the pickers must show 90 minutes later: 00:30 on the 15th.
TEST_F(StartStopTabTest, SetUpShowsWhenAPendingDelayedStartComes) {
    state_.ChipType = ChipKind::DS1922L;
    state_.GeneralStatus = 0x02;  // running
    state_.MissionSamples = 0;
    state_.StartDelay = 89;
    state_.ClockYear = 26;
    state_.ClockMonth = 3;
    state_.ClockDay = 14;
    state_.ClockHour = 23;
    state_.ClockMinute = 0;
    DatePicker().setDateRange(QDate(2026, 3, 1), QDate(2026, 4, 30));
    tab_.SetUp();
    // 23:00 + 90 minutes.
    EXPECT_EQ(DatePicker().date(), QDate(2026, 3, 15));
    EXPECT_EQ(TimePicker().time(), QTime(0, 30));
}

TEST_F(StartStopTabTest, InFileModeTheRangeBecomesTheMissionsThresholds) {
    // Outside file mode a threshold change neither writes the state nor calls the hook. In file
    // mode each change writes its threshold, calls the hook once (two changes, two calls) and sets
    // PollDelay to 1000.
    tab_.SignalRefreshEvents = [this] { ++refreshes_; };
    Spin("SpinEditHigh").setValue(40);
    EXPECT_EQ(refreshes_, 0);
    EXPECT_EQ(state_.HighAlarmT, 0);

    state_.FileViewMode = true;
    Spin("SpinEditHigh").setValue(30);
    Spin("SpinEditLow").setValue(-12);
    EXPECT_EQ(state_.HighAlarmT, 30);
    EXPECT_EQ(state_.LowAlarmT, -12);
    EXPECT_EQ(refreshes_, 2);
    EXPECT_EQ(state_.PollDelay, 1000);
}

TEST_F(StartStopTabTest, PickersAsTheWorkerUsesThem) {
    // DateTime counts days, so today + 44 is 27 April, and 1439/1440 of a day is 23:59.
    const DateTime today = zmt2::EncodeDateTime({2026, 3, 14});
    // The limits: the date moves into them, its time of day becomes 23:59.
    const DateTime date = tab_.SetStartDateLimits(today, today + 44);
    EXPECT_DOUBLE_EQ(date, today + 1439.0 / 1440.0);
    EXPECT_EQ(DatePicker().minimumDate(), QDate(2026, 3, 14));
    EXPECT_EQ(DatePicker().maximumDate(), QDate(2026, 4, 27));

    state_.RefreshStartTab = false;
    // 10.5/24 of a day is 10:30.
    tab_.SetStartTime(10.5 / 24.0);
    EXPECT_EQ(TimePicker().time(), QTime(10, 30));
    EXPECT_FALSE(state_.RefreshStartTab);  // the worker's own changes ask for nothing

    // A date set on the picker itself marks the tab for refresh. Pickers() then reads 20 March as
    // today + 6 with the 23:59 part kept, and the time unchanged.
    DatePicker().setDate(QDate(2026, 3, 20));  // the user's
    EXPECT_TRUE(state_.RefreshStartTab);
    EXPECT_DOUBLE_EQ(tab_.Pickers().Date, today + 6 + 1439.0 / 1440.0);
    EXPECT_DOUBLE_EQ(tab_.Pickers().Time, 10.5 / 24.0);

    // "Сейчас": the first allowed date, 864 ms after midnight; the worker moves it on.
    state_.RefreshStartTab = false;
    state_.PollDelay = 1000;
    // 864 ms is one hundred-thousandth of a day (86 400 000 ms × 0.00001). The button also sets
    // PollDelay to 1, down from the 1000 set just before.
    tab_.findChild<QPushButton*>("ButtonNow")->click();
    EXPECT_EQ(DatePicker().date(), QDate(2026, 3, 14));
    EXPECT_EQ(TimePicker().time(), QTime(0, 0, 0, 864));
    EXPECT_TRUE(state_.RefreshStartTab);
    EXPECT_EQ(state_.PollDelay, 1);
}

}  // namespace
