// The main window with its worker against emulated loggers on an emulated 1-Wire line,
// on a virtual clock that moves only while the worker sleeps: the tests drive the window
// through its controls as a user would and serve its events until what they wait for
// has come about.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/library_factory.h"
#include "platform/profile/profile_file.h"
#include "test_folder.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/string_grid.h"
#include "zmt2/logger/status_texts.h"
#include "zmt2/logger/text_format.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

using namespace std::chrono;
using platform::Clock;
using zmt2::StringGrid;
using zmt2::testing::ServeEventsUntil;

// Builds a UTC time point from calendar fields, e.g. At(2026, 3, 14, 10, 15) is 10:15 UTC on 14
// March 2026.
Clock::WallTime At(int y, unsigned mo, unsigned d, int h, int mi) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi};
}

// The process's time zone for one test.
class TimeZone {
public:
    // Saves any current TZ value before replacing it, and calls tzset so the C time functions use
    // the new zone at once.
    explicit TimeZone(const char* zone) {
        if (const char* saved = std::getenv("TZ")) saved_ = saved;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes it when none was set, and calls tzset again so the zone
    // does not carry over into later tests.
    ~TimeZone() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was unset, which lets the destructor tell that case apart from a set value.
    std::optional<std::string> saved_;
};

// One confirmation the form asked for, recorded by the hook installed in Start.
struct Question {
    QString text;
    bool default_yes;
};

class MainWindow : public ::testing::Test {
protected:
    // Starts the program with the loggers `models` on the line and the computer's clock
    // at `start` (UTC); `ask`: the setting FlagAskNeed.
    void Start(std::vector<std::string> models, Clock::WallTime start, bool ask) {
        // Each start gets a fresh clock set to start, so tests do not share time.
        clock_ =
            std::make_unique<platform::VirtualClock>(platform::VirtualClock::Mode::Auto, start);
        platform::onewire::LibraryOptions options;
        // The loggers to emulate on the line.
        options.emulate = std::move(models);
        // The emulated loggers run on the same virtual clock as the form.
        options.clock = clock_.get();
        library_ = platform::onewire::MakeAdapterLibrary(options);
        // Written before the form is built, so the form reads the setting when it starts.
        platform::profile::ProfileFile(folder_.Path() / "ZMT2.ini")
            .WriteString("Config", "FlagAskNeed", ask ? "Y" : "N");
        form_ =
            std::make_unique<zmt2::TfrmGauge>(state_, *library_, *clock_, folder_.Path().string());
        // Records every question and answers it with answer_ as it stands at that moment, so a
        // test can refuse one question by setting answer_ before the click.
        form_->SetConfirmation([this](const QString& text, bool default_yes) {
            questions_.push_back({text, default_yes});
            return answer_;
        });
    }
    // The logger identified and its mission downloaded.
    void WaitForTheLogger() {
        ASSERT_TRUE(ServeEventsUntil([this] {
            // The title changes once the logger is identified, and DownloadRequest turns false
            // after the mission has been read.
            return form_->windowTitle().startsWith("Термограф") && !state_.DownloadRequest;
        })) << form_->windowTitle().toStdString();
    }

    template <typename T>
    T& Find(const char* name) {
        T* found = form_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QPushButton& MainButton() { return Find<QPushButton>("ButtonMain"); }
    QTabWidget& Pages() { return Find<QTabWidget>("PageControl"); }
    StringGrid& LogGrid() { return Find<StringGrid>("StringGridLog"); }
    QDateEdit& DatePicker() { return Find<QDateEdit>("DateTimePickerDate"); }
    QTimeEdit& TimePicker() { return Find<QTimeEdit>("DateTimePickerTime"); }
    // Reads under the state lock because the worker writes these fields from its own thread.
    bool Running() {
        auto lock = state_.Lock();
        return state_.MissionRunning();
    }
    int Samples() {
        auto lock = state_.Lock();
        return state_.MissionSamples;
    }
    // The current local time on the virtual clock, decoded into calendar fields.
    zmt2::CalendarTime LocalNow() { return zmt2::DecodeDateTime(zmt2::Now(*clock_)); }
    bool MainButtonShows(const char* caption) {
        // The caption alone is not enough: the button stays disabled while a command is still in
        // progress.
        return MainButton().text() == QString::fromUtf8(caption) && MainButton().isEnabled();
    }

    // The start/stop tab, a period and an upper limit, the main button: the mission runs.
    void StartMission(int period, int high = 85) {
        // Index 2 is the start/stop tab.
        Pages().setCurrentIndex(2);
        Find<QSpinBox>("SpinEditPeriod").setValue(period);
        Find<QSpinBox>("SpinEditHigh").setValue(high);
        EXPECT_EQ(MainButton().text(), "Старт");
        MainButton().click();
        // The button is disabled right after the click until the worker has finished starting the
        // mission.
        EXPECT_FALSE(MainButton().isEnabled());
        ASSERT_TRUE(ServeEventsUntil([this] { return Running() && MainButtonShows("Стоп"); }));
        EXPECT_EQ(Pages().currentIndex(), 0);  // the worker shows the status tab
        EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Status);
    }
    // The start/stop tab recomputed its pickers for the computer's `date`.
    void WaitForThePickers(QDate date) {
        ASSERT_TRUE(ServeEventsUntil([&] {
            // RefreshStartTab false means the worker has finished recalculating the tab, so the
            // pickers are settled.
            return DatePicker().minimumDate() == date && !state_.RefreshStartTab;
        })) << DatePicker().minimumDate().toString().toStdString();
    }

    // Declared first, so UTC is set before anything else is built and restored only after
    // everything else is destroyed.
    const TimeZone utc_{"UTC"};
    zmt2::testing::TestFolder folder_;
    std::unique_ptr<platform::VirtualClock> clock_;
    std::unique_ptr<platform::onewire::AdapterLibrary> library_;
    zmt2::LoggerState state_;
    std::unique_ptr<zmt2::TfrmGauge> form_;  // last: its worker ends first
    std::vector<Question> questions_;
    // The reply given to each confirmation unless a test changes it.
    bool answer_ = true;
};

class StartAndStop : public MainWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(StartAndStop, FromTheStartStopTabAndTheStatusTab) {
    // The suite runs once with confirmations on and once with them off.
    const bool ask = GetParam();
    Start({"ds1923"}, platform::VirtualClock::DefaultStart(), ask);
    WaitForTheLogger();
    StartMission(7, 30);
    {
        auto lock = state_.Lock();
        EXPECT_EQ(state_.SampleRate, 7);  // the mission the tab set up
        EXPECT_EQ(state_.HighAlarmT, 30);
    }
    // The mission waits for its start, which the status panel reports with its waiting caption.
    ASSERT_TRUE(ServeEventsUntil(
        [this] { return Find<QLabel>("PanelStatus").text().startsWith("Ожидание старта, "); }));

    if (ask) {
        // Refusing the stop question leaves no stop request and the button enabled, so nothing
        // changes.
        answer_ = false;
        MainButton().click();
        EXPECT_FALSE(state_.StopMissionRequest);
        EXPECT_TRUE(MainButton().isEnabled());
        answer_ = true;
    }
    MainButton().click();
    ASSERT_TRUE(ServeEventsUntil([this] { return !Running() && MainButtonShows("Старт"); }));

    if (ask) {
        // With confirmations on there are three questions, for the start, the refused stop and the
        // accepted stop; only the first two are checked.
        ASSERT_EQ(questions_.size(), 3u);
        EXPECT_EQ(questions_[0].text, "Начать новый процесс регистрации?");
        EXPECT_TRUE(questions_[0].default_yes);
        EXPECT_EQ(questions_[1].text, "Вы действительно хотите остановить процесс?");
        EXPECT_FALSE(questions_[1].default_yes);
    } else {
        EXPECT_TRUE(questions_.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Confirmations, StartAndStop, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Asked" : "NotAsked"; });

TEST_F(MainWindow, ReadsTheMissionShowsBothViewsAndCopiesASelection) {
    Start({"ds1923"}, platform::VirtualClock::DefaultStart(), false);
    WaitForTheLogger();
    StartMission(1);
    // With a one-minute period, at least three samples are logged before reading.
    ASSERT_TRUE(ServeEventsUntil([this] { return Samples() >= 3; }));

    // Reading switches to the data tab and renames the main button; the grid fills once the
    // download arrives.
    Find<QToolButton>("SpeedButtonRead").click();
    EXPECT_EQ(Pages().currentIndex(), 1);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Data);
    EXPECT_EQ(MainButton().text(), "Считать");
    ASSERT_TRUE(ServeEventsUntil(
        [this] { return LogGrid().RowCount() >= 4 && !LogGrid().Cell(1, 1).isEmpty(); }));
    const int rows = LogGrid().RowCount();
    EXPECT_EQ(LogGrid().ColCount(), 4);  // date, time, temperature, humidity
    EXPECT_EQ(LogGrid().Cell(0, 1), "14.03.26");
    const QRegularExpression time("^\\d\\d:\\d\\d$");
    // Values have a comma as the decimal separator and one decimal digit, e.g. -3,5 or 21,0.
    const QRegularExpression value("^-?\\d+,\\d$");
    EXPECT_TRUE(time.match(LogGrid().Cell(1, 1)).hasMatch());
    EXPECT_TRUE(value.match(LogGrid().Cell(2, 1)).hasMatch()) << LogGrid().Cell(2, 1).toStdString();
    EXPECT_TRUE(value.match(LogGrid().Cell(3, rows - 1)).hasMatch());
    EXPECT_TRUE(Find<QGroupBox>("GroupBoxEvents").isHidden());  // a DS1923 has no event log
    int counted = 0;
    // Sums the histogram counts in column 1 over rows 1 to 63; each sample falls into one bin, so
    // the sum equals the number of data rows.
    for (int row = 1; row < 64; ++row)
        counted += Find<StringGrid>("StringGridHist").Cell(1, row).toInt();
    EXPECT_EQ(counted, rows - 1);

    // In minutes mode the date column goes and the first column counts minutes from the start,
    // leaving three columns; with a one-minute period, row 2 reads 1.
    Find<QRadioButton>("RadioButtonMinutes").click();
    ASSERT_TRUE(ServeEventsUntil(
        [this] { return LogGrid().Cell(0, 0) == " Время, мин." && LogGrid().Cell(0, 2) == "1"; }));
    EXPECT_EQ(LogGrid().ColCount(), 3);

    // Model rows start at the grid's first data row, so this selects the minute and first value of
    // grid rows 1 and 2; the copy joins cells with tabs and ends each row with CR LF.
    LogGrid().selectionModel()->select(
        QItemSelection(LogGrid().model()->index(0, 0), LogGrid().model()->index(1, 1)),
        QItemSelectionModel::ClearAndSelect);
    Find<QAction>("MenuItemCopyLog").trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "0\t" + LogGrid().Cell(1, 1) + "\r\n1\t" + LogGrid().Cell(1, 2) + "\r\n");
}

TEST_F(MainWindow, WindowRequestsGiveTheirCommandsBackWhenNothingOpens) {
    Start({"ds1923"}, platform::VirtualClock::DefaultStart(), false);
    WaitForTheLogger();
    // A new logger has no samples: the graph command does nothing.
    Find<QToolButton>("SpeedButtonGraph").click();
    // The button stays enabled and no graph request is raised.
    EXPECT_TRUE(Find<QToolButton>("SpeedButtonGraph").isEnabled());
    EXPECT_FALSE(state_.GraphRequest);

    // No time in the log grid: statistics gives its command back.
    auto& statistics = Find<QAction>("MenuStatistics");
    statistics.trigger();
    EXPECT_EQ(Pages().currentIndex(), 1);
    // The command is disabled while it is handled and comes back once the form finds no time in
    // the grid.
    EXPECT_FALSE(statistics.isEnabled());
    ASSERT_TRUE(ServeEventsUntil([&] { return statistics.isEnabled(); }));

    {
        auto lock = state_.Lock();
        // A non-zero sample count lets the graph and histogram commands go on to open their
        // windows.
        state_.Mission.SampleCount = 3;  // as if downloaded
    }
    const struct {
        const char* button;
        const char* item;
        const char* tab_button;
        // The GaugeCommands hook that opens the window, and the form method that re-enables the
        // commands, as a closing window would.
        std::function<void()> zmt2::GaugeCommands::*hook;
        void (zmt2::TfrmGauge::*give_back)();
    } commands[] = {
        {"SpeedButtonGraph", "MenuGraph", "ButtonGraph", &zmt2::GaugeCommands::OpenGraph,
         &zmt2::TfrmGauge::EnableGraphCommands},
        {"SpeedButtonHist", "MenuHist", "ButtonHist", &zmt2::GaugeCommands::OpenHistogram,
         &zmt2::TfrmGauge::EnableHistogramCommands},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.button);
        const auto enabled = [&] {
            // Counts the enabled controls among the toolbar button, menu item and tab button: 0
            // means all disabled, 3 all enabled.
            return Find<QToolButton>(command.button).isEnabled() +
                   Find<QAction>(command.item).isEnabled() +
                   Find<QPushButton>(command.tab_button).isEnabled();
        };
        // Nothing wired to open the window: the commands come back.
        Find<QPushButton>(command.tab_button).click();
        EXPECT_EQ(enabled(), 0);
        ASSERT_TRUE(ServeEventsUntil([&] { return enabled() == 3; }));

        int opened = 0;
        // With a hook set, the command opens the window, and its controls stay disabled until
        // give_back is called.
        form_->Commands().*command.hook = [&opened] { ++opened; };
        Find<QAction>(command.item).trigger();
        ASSERT_TRUE(ServeEventsUntil([&] { return opened == 1; }));
        EXPECT_EQ(enabled(), 0);  // while the window is open
        (form_.get()->*command.give_back)();
        EXPECT_EQ(enabled(), 3);
    }

    int statistics_opened = 0;
    form_->Commands().OpenStatistics = [&] { ++statistics_opened; };
    // One data row with a time is enough for statistics to open, and its command then stays
    // disabled.
    LogGrid().SetRowCount(2);
    LogGrid().SetCell(1, 1, "09:05");
    statistics.trigger();
    ASSERT_TRUE(ServeEventsUntil([&] { return statistics_opened == 1; }));
    EXPECT_FALSE(statistics.isEnabled());
}

struct NowCase {
    const char* model;
    int minutes_ahead;  // the earliest start after the current minute
};

// Names each case by its model in test output.
void PrintTo(const NowCase& c, std::ostream* out) {
    *out << c.model;
}

class NowButton : public MainWindow, public ::testing::WithParamInterface<NowCase> {};

TEST_P(NowButton, MovesTheStartToTheEarliestMinuteAllowed) {
    Start({GetParam().model}, At(2026, 3, 14, 10, 15), false);
    WaitForTheLogger();
    Pages().setCurrentIndex(2);
    WaitForThePickers(QDate(2026, 3, 14));

    Find<QPushButton>("ButtonNow").click();
    const int ahead = GetParam().minutes_ahead;
    ASSERT_TRUE(ServeEventsUntil([&] {
        const zmt2::CalendarTime now = LocalNow();
        // Type0 allows a start one minute after the current minute, while the DS1922L and DS1923
        // need two; the stored delay is one less, e.g. at 10:15 with 2 ahead the picker shows
        // 10:17 and the delay is 1.
        return TimePicker().time() == QTime(now.Hour, now.Minute).addSecs(60 * ahead) &&
               state_.StartDelayMinutes == ahead - 1 && !state_.RefreshStartTab;
    })) << TimePicker().time().toString().toStdString()
        << " delay " << state_.StartDelayMinutes;
    // The earliest start stays on the same day.
    EXPECT_EQ(DatePicker().date(), QDate(2026, 3, 14));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, NowButton,
                         ::testing::Values(NowCase{"type0", 1}, NowCase{"ds1922l", 2},
                                           NowCase{"ds1923", 2}),
                         [](const auto& info) { return std::string(info.param.model); });

struct DelayCase {
    const char* name;
    Clock::WallTime now;
    QDate start_date;  // at the same time of day
    // The expected delay in minutes.
    int delay;
};

void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.name;
}

class StartDelay : public MainWindow, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(StartDelay, CountsTheDaysOfTheCalendar) {
    const DelayCase& c = GetParam();
    Start({"ds1923"}, c.now, false);
    WaitForTheLogger();
    Pages().setCurrentIndex(2);
    const zmt2::CalendarTime now = LocalNow();
    WaitForThePickers(QDate(now.Year, now.Month, now.Day));

    // With the same time of day on a later date, the delay is the whole days in minutes minus one,
    // e.g. one day ahead gives 1440 - 1 = 1439.
    DatePicker().setDate(c.start_date);
    TimePicker().setTime(QTime(now.Hour, now.Minute));
    EXPECT_TRUE(ServeEventsUntil([&] {
        // Sent to the logger as 16 bits without sign.
        return static_cast<std::uint16_t>(state_.StartDelayMinutes) == c.delay &&
               !state_.RefreshStartTab;
    })) << "delay "
        << static_cast<std::uint16_t>(state_.StartDelayMinutes);
}

// From 28 February to 1 March is two days in the leap year 2028 and one day in 2027; the latest
// day, 44 days ahead, gives 44 × 1440 - 1 = 63359, which still fits in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Dates, StartDelay,
    ::testing::Values(
        DelayCase{"OneDayAhead", At(2026, 3, 14, 10, 15), QDate(2026, 3, 15), 1439},
        DelayCase{"AcrossALeapFebruary", At(2028, 2, 28, 10, 15), QDate(2028, 3, 1), 2879},
        DelayCase{"AcrossACommonFebruary", At(2027, 2, 28, 10, 15), QDate(2027, 3, 1), 1439},
        DelayCase{"TheLatestDay", At(2026, 3, 14, 10, 15), QDate(2026, 4, 27), 44 * 1440 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    const char* model;
    Clock::WallTime now;
    int later;  // minutes after the earliest start ("Сейчас") chosen
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartShown : public MainWindow, public ::testing::WithParamInterface<StartCase> {
protected:
    using DateTime = zmt2::DateTime;

    DateTime Chosen() {
        // The picker date and time as days since 30 December 1899 plus the fraction of the day,
        // e.g. 12:00 adds 0.5; 864e5 is the number of milliseconds in a day.
        return DaysOf(DatePicker().date()) + TimePicker().time().msecsSinceStartOfDay() / 864e5;
    }
    static DateTime DaysOf(QDate date) {
        // Whole days from 30 December 1899 to date, as a double.
        return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    }
};

// The start chosen on the start/stop tab, the start the tab shows while the mission
// waits, the start on the status tab and the first sample's time stamp are one minute,
// across the end of an hour and of a year, for both logger families.
TEST_P(StartShown, IsTheMinuteOfTheFirstSample) {
    const StartCase& c = GetParam();
    // Starting twenty seconds past the minute leaves time for the steps before the start, which
    // the check below keeps under second 50.
    Start({c.model}, c.now + seconds{20}, false);
    WaitForTheLogger();
    Pages().setCurrentIndex(2);
    ASSERT_TRUE(ServeEventsUntil([&] { return !state_.RefreshStartTab; }));
    Find<QPushButton>("ButtonNow").click();
    ASSERT_TRUE(ServeEventsUntil([&] { return !state_.RefreshStartTab; }));
    // later moves the start that many minutes past the earliest allowed.
    if (c.later > 0) TimePicker().setTime(TimePicker().time().addSecs(60 * c.later));
    ASSERT_TRUE(ServeEventsUntil([&] { return !state_.RefreshStartTab; }));
    const DateTime chosen = Chosen();
    // The small offset, about 9 ms, keeps decoding from rounding down to the previous minute when
    // the fraction falls just below it.
    const zmt2::CalendarTime start = zmt2::DecodeDateTime(chosen + 1e-7);
    // Past second 50 the chosen minute may be reached before the start is sent, so the test stops
    // instead of racing it.
    ASSERT_LT(LocalNow().Second, 50) << "too close to the next minute";

    MainButton().click();
    ASSERT_TRUE(ServeEventsUntil([this] { return Running() && MainButtonShows("Стоп"); }));
    Pages().setCurrentIndex(2);  // the tab shows when the waiting mission starts
    EXPECT_NEAR(Chosen(), chosen, 1e-6) << zmt2::FormatTime(Chosen());

    Pages().setCurrentIndex(0);
    ASSERT_TRUE(ServeEventsUntil([this] { return Samples() >= 1; }));
    const QString stamp = QString::fromStdString(
        zmt2::StartStampText(start.Day, start.Month, start.Year % 100, start.Hour, start.Minute));
    ASSERT_TRUE(ServeEventsUntil([&] {
        return Find<QLabel>("PanelStatus").text() == "Идет, старт " + stamp;
    })) << Find<QLabel>("PanelStatus").text().toStdString()
        << " for " << stamp.toStdString();

    Find<QToolButton>("SpeedButtonRead").click();
    ASSERT_TRUE(ServeEventsUntil([&] {
        auto lock = state_.Lock();
        return !state_.DownloadRequest && state_.Mission.SampleCount >= 1;
    }));
    auto lock = state_.Lock();
    // The first sample's time stamp must match the chosen minute within 1e-6 of a day, about 86
    // ms.
    EXPECT_NEAR(state_.Mission.FirstSampleTime, chosen, 1e-6)
        << zmt2::FormatDate(state_.Mission.FirstSampleTime) << " "
        << zmt2::FormatTime(state_.Mission.FirstSampleTime);
}

INSTANTIATE_TEST_SUITE_P(
    BothFamilies, StartShown,
    ::testing::Values(StartCase{"Type0NowAtTheHour", "type0", At(2026, 3, 14, 10, 59), 0},
                      StartCase{"Type0LaterAtTheHour", "type0", At(2026, 3, 14, 10, 59), 3},
                      StartCase{"Type0NowAtNewYear", "type0", At(2026, 12, 31, 23, 59), 0},
                      StartCase{"Type0LaterAtNewYear", "type0", At(2026, 12, 31, 23, 59), 3},
                      StartCase{"Ds1923NowAtTheHour", "ds1923", At(2026, 3, 14, 10, 59), 0},
                      StartCase{"Ds1923LaterAtTheHour", "ds1923", At(2026, 3, 14, 10, 59), 3},
                      StartCase{"Ds1922lNowAtNewYear", "ds1922l", At(2026, 12, 31, 23, 59), 0},
                      StartCase{"Ds1923LaterAtNewYear", "ds1923", At(2026, 12, 31, 23, 59), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, WithoutTheClockBoxTheLoggersClockIsTheReference) {
    // The computer is ten hours ahead of the logger's clock, which runs on UTC: past 14:00
    // UTC their dates differ.
    const TimeZone ahead("XYZ-10");
    Start({"ds1923"}, At(2026, 3, 14, 20, 0), false);
    WaitForTheLogger();
    Pages().setCurrentIndex(2);
    // The pickers first follow the computer's date, 15 March.
    WaitForThePickers(QDate(2026, 3, 15));

    // Clicking the clock box makes the logger's clock the reference, so the pickers move to its
    // date, 14 March, and ClockDay records that day.
    Find<QCheckBox>("CheckBoxSetClock").click();
    WaitForThePickers(QDate(2026, 3, 14));
    auto lock = state_.Lock();
    EXPECT_EQ(state_.ClockDay, 14);
}

}  // namespace
