// The main window's controls and commands with no logger on the line. The worker stays
// held in its first synchronised call (no events are served), so each test sets the
// logger's state itself and drives the window through its controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/profile/profile_file.h"
#include "test_folder.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/string_grid.h"
#include "zmt2/logger/status_texts.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

using zmt2::ChipKind;

// A confirmation the window asked for: its text and whether the dialog would default to yes. Tests
// count these and read them in the order they were asked.
struct Question {
    QString text;
    bool default_yes;
};

// Each test builds the main window over an empty emulated line with a virtual clock. Its
// confirmation dialog is replaced by a recorder, so no dialog ever shows and each answer comes
// from answer_.
class GaugeControls : public ::testing::Test {
protected:
    // Must run before Find or any control is used. The hook reads answer_ each time a question is
    // asked, so a test can change the answer between clicks. The window's folder is the test
    // folder, where a test may write ZMT2.ini first.
    void CreateForm() {
        form_ =
            std::make_unique<zmt2::TfrmGauge>(state_, empty_line_, clock_, folder_.Path().string());
        form_->SetConfirmation([this](const QString& text, bool default_yes) {
            questions_.push_back({text, default_yes});
            return answer_;
        });
    }
    // Looks a control up by object name among all of the window's descendants. A name that is not
    // found is reported in the failure message.
    template <typename T>
    T& Find(const char* name) {
        T* found = form_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    QString Text(const char* label) { return Find<QLabel>(label).text(); }
    QPushButton& MainButton() { return Find<QPushButton>("ButtonMain"); }
    // A tab chosen by the user.
    void ChooseTab(int page) { Find<QTabWidget>("PageControl").setCurrentIndex(page); }
    // Sets up a stopped or running DS1922L under the state lock. Running gives GeneralStatus 0x02,
    // stopped with no samples 0x08, and stopped with samples 0. For example, (false, 0) gives
    // 0x08, and (true, 3) gives 0x02 with 3 mission samples.
    void SetType1Logger(bool running, int samples) {
        auto lock = state_.Lock();
        state_.ChipType = ChipKind::DS1922L;
        state_.GeneralStatus = running ? 0x02 : (samples == 0 ? 0x08 : 0x00);
        state_.MissionSamples = samples;
    }

    // Members are destroyed in reverse order, so form_ goes before the state, clock and line it
    // was created with.
    zmt2::testing::TestFolder folder_;
    zmt2::LoggerState state_;
    platform::VirtualClock clock_;
    platform::onewire::EmulatedAdapterLibrary empty_line_{
        std::make_shared<platform::onewire::EmulatedLine>()};
    std::unique_ptr<zmt2::TfrmGauge> form_;
    // Every question asked so far, in order. Tests clear it or compare its size to see whether a
    // command asked.
    std::vector<Question> questions_;
    // True by default, so each question is confirmed unless a test declines it.
    bool answer_ = true;
};

// Renders the icon at 16×16 and stops at the first pixel with non-zero alpha. An icon that draws
// nothing gives false, so a button without a picture fails the test.
bool HasOpaquePixel(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

// Checks the toolbar's layout: the order of its buttons, separators and the ToolBarGap spacer
// between Config and Help. Each button must have a picture, a tooltip and a height of 22, and the
// whole row must fit the window's width.
TEST_F(GaugeControls, ToolbarInEightGroupsWithPictures) {
    CreateForm();
    // Posted layout requests are delivered first, so the buttons have their final sizes and
    // positions before height(), width() and geometry() are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList order;
    for (QAction* action : Find<QToolBar>("ToolBar").actions()) {
        QWidget* widget = Find<QToolBar>("ToolBar").widgetForAction(action);
        // A separator has no widget name, so it is written as "|". Every other entry is written by
        // its widget's object name.
        order << (action->isSeparator() ? QStringLiteral("|") : widget->objectName());
    }
    EXPECT_EQ(order, QStringList({"SpeedButtonRead", "|", "SpeedButtonLogToClipboard",
                                  "SpeedButtonHistToClipboard", "|", "SpeedButtonGraph",
                                  "SpeedButtonHist", "|", "SpeedButtonPrint", "|",
                                  "SpeedButtonOpen", "SpeedButtonSave", "|", "SpeedButtonConfig",
                                  "ToolBarGap", "SpeedButtonHelp", "|", "SpeedButtonExit"}));
    for (const QString& name : order) {
        // Skips the separators and ToolBarGap, which is not a tool button.
        if (!name.startsWith("SpeedButton")) continue;
        const auto& button = Find<QToolButton>(name.toUtf8().constData());
        EXPECT_TRUE(HasOpaquePixel(button.icon())) << name.toStdString();
        EXPECT_EQ(button.height(), 22);
        EXPECT_FALSE(button.toolTip().isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(Find<QToolButton>("SpeedButtonRead").width(), 23);
    EXPECT_EQ(Find<QToolButton>("SpeedButtonOpen").toolTip(), "Открыть...");
    EXPECT_EQ(Find<QToolButton>("SpeedButtonOpen").statusTip(), "Чтение файла данных");
    EXPECT_EQ(Find<QToolButton>("SpeedButtonExit").text(), "Выход");
    EXPECT_EQ(Find<QToolButton>("SpeedButtonExit").statusTip(), "Завершение работы с програмой");
    const QRect exit = Find<QToolButton>("SpeedButtonExit").geometry();
    EXPECT_LE(exit.right(), 426);  // everything fits the window
}

// Runs once with Super=N and once with Super=Y in the [Config] section of ZMT2.ini, written before
// the window is made. Only Y shows the DS1923 calibration item. Open file and Save all stay hidden
// in both modes.
TEST_F(GaugeControls, MainMenuWithItsHiddenItems) {
    for (const bool service_mode : {false, true}) {
        platform::profile::ProfileFile(folder_.Path() / "ZMT2.ini")
            .WriteString("Config", "Super", service_mode ? "Y" : "N");
        CreateForm();
        QStringList menus;
        for (QAction* menu : form_->menuBar()->actions()) {
            QString items;
            for (QAction* item : menu->menu()->actions()) {
                // Each item becomes "-" for a separator, or its text with "(hidden)" before it
                // when invisible. Every entry ends in ";", so hidden items and separators change
                // the compared string.
                items += item->isSeparator()
                             ? QStringLiteral("-")
                             : (item->isVisible() ? QString() : "(hidden)") + item->text();
                items += ';';
            }
            menus << menu->text() + ": " + items;
        }
        const QString calibration =
            service_mode ? "Калибровка DS1923;" : "(hidden)Калибровка DS1923;";
        EXPECT_EQ(menus, QStringList(
                             {"&Файл: (hidden)&Открыть файл...;&Сохранить как...;(hidden)Сохранить "
                              "все...;-;&Печать таблицы данных;-;&Выход;",
                              "&Команды: &Считать данные;Статистика;-;&Журнал - в буфер "
                              "обмена;&Гистограмму - в буфер обмена;-;&Построить "
                              "график;П&остроить гистограмму;-;&Настройка;Остановить часы;" +
                                  calibration,
                              "&Помощь: Помощь (hlp);Помощь (chm);-;&О программе;"}));
        // The window is dropped, so the next pass builds a new one that reads the rewritten
        // profile.
        form_.reset();
    }
}

// Each case fills the state, lets ComposeStatusTexts build the captions, then shows them on the
// status tab's labels. In the points text the duration is (samples − 1) × period minutes. So 9
// samples at 10 give 80 minutes, "1 час, 20 мин". 1601 samples at 27 give 43200 minutes, shown as
// one month. 3000 samples at period 1 show as 2048, and 2047 minutes is 1 day, 10 hours, 7
// minutes. The start-delay cases check the word form: 11 "минута", 22 "минуты", 20 "минут".
TEST_F(GaugeControls, StatusTabShowsTheWorkersTexts) {
    CreateForm();
    const struct {
        bool running;
        int samples;
        std::uint16_t period;
        std::uint16_t delay;
        const char* points;
        const char* status;
    } cases[] = {
        {false, 1, 10, 0, "1 (0 мин)", "Остановлен, старт 5 янв 2017, 9:05"},
        {false, 3000, 1, 0, "2048 (1 дн, 10 час, 7 мин)", "Остановлен, старт 5 янв 2017, 9:05"},
        {false, 1601, 27, 0, "1601 (1 мес, 0 дн, 0 час, 0 мин)",
         "Остановлен, старт 5 янв 2017, 9:05"},
        {true, 5, 10, 0, "5 (40 мин)", "Идет, старт 5 янв 2017, 9:05"},
        {true, 9, 10, 0, "9 (1 час, 20 мин)", "Идет, старт 5 янв 2017, 9:05"},
        {true, 0, 10, 11, "0 (0 мин)", "Ожидание старта, 11 минута"},
        {true, 0, 10, 22, "0 (0 мин)", "Ожидание старта, 22 минуты"},
        {true, 0, 10, 20, "0 (0 мин)", "Ожидание старта, 20 минут"},
        {false, 0, 10, 0, "0 (0 мин)", "Память очищена"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Fresh captions for each case, so no text is left over from the case before.
        zmt2::FormCaptions captions;
        {
            // The state is filled and the texts are composed under one lock. Only the ready
            // captions reach the window, outside the lock.
            auto lock = state_.Lock();
            state_.ChipType = ChipKind::DS1922L;
            state_.GeneralStatus = c.running ? 0x02 : 0x00;
            state_.MissionSamples = c.samples;
            state_.SampleRate = c.period;
            state_.StartDelay = c.delay;
            state_.MissionStartDay = 5;
            state_.MissionStartMonth = 1;
            state_.MissionStartYear = 17;
            state_.MissionStartHour = 9;
            state_.MissionStartMinute = 5;
            state_.LowAlarmT = -5;
            state_.HighAlarmT = 25;
            state_.CurrentT = 23.5f;
            zmt2::ComposeStatusTexts(state_, captions);
        }
        form_->ShowStatusPanels(captions);
        EXPECT_EQ(Text("PanelPoints"), QString::fromUtf8(c.points));
        EXPECT_EQ(Text("PanelStatus"), QString::fromUtf8(c.status));
        EXPECT_EQ(Text("PanelLow"), "-5,0 °C");
        EXPECT_EQ(Text("PanelHigh"), "25,0 °C");
        EXPECT_EQ(Text("PanelCurrentValue"), "23,5 °C");
        // The period panel shows the raw SampleRate number.
        EXPECT_EQ(Text("PanelPeriod"), QString::number(c.period));
    }
}

// The roll-over box only mirrors RollOverFlag from the captions. A user's click neither changes
// its tick nor sets RollOverGuard.
TEST_F(GaugeControls, RollOverBoxShowsTheFlagAndIgnoresClicks) {
    CreateForm();
    auto& box = Find<QCheckBox>("CheckBoxRollOver");
    zmt2::FormCaptions captions;
    captions.RollOverFlag = true;
    form_->ShowStatusPanels(captions);
    EXPECT_TRUE(box.isChecked());
    box.click();
    EXPECT_TRUE(box.isChecked());
    captions.RollOverFlag = false;
    form_->ShowStatusPanels(captions);
    box.click();
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(state_.RollOverGuard);
}

// The current-value hint is a dew point only for a DS1923 outside file mode. It is worked out when
// the pointer enters the label: 20 °C at 50 % gives about 9.3 °C. In file mode, or for a DS1922L,
// it is empty.
TEST_F(GaugeControls, CurrentValueHintIsTheDewPointOfADs1923) {
    CreateForm();
    auto& panel = Find<QLabel>("PanelCurrentValue");
    EXPECT_EQ(panel.toolTip(), "Точка росы");
    // Sending Enter makes the label rebuild its hint from the state at that moment. The hint is
    // then returned.
    const auto hover = [&panel] {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&panel, &enter);
        return panel.toolTip();
    };
    {
        auto lock = state_.Lock();
        state_.ChipType = ChipKind::DS1923;
        state_.CurrentT = 20.0f;
        state_.CurrentH = 50.0f;
    }
    EXPECT_TRUE(hover().startsWith("Точка росы 9,")) << hover().toStdString();  // about 9.3 °C
    EXPECT_TRUE(hover().endsWith(" °C"));
    state_.FileViewMode = true;
    EXPECT_EQ(hover(), "");
    state_.FileViewMode = false;
    state_.ChipType = ChipKind::DS1922L;
    EXPECT_EQ(hover(), "");
}

TEST_F(GaugeControls, MeasureStopClockAndSetClockMindARunningMission) {
    CreateForm();
    state_.FlagAskNeed = false;  // the clock question is asked regardless
    state_.ConvertRequest = false;
    {
        auto lock = state_.Lock();
        state_.ChipType = ChipKind::Family21;
        state_.Type0Status = 0x20;  // running
    }
    Find<QPushButton>("ButtonMeasure").click();
    Find<QAction>("MenuStopClock").trigger();
    EXPECT_FALSE(state_.ConvertRequest);
    EXPECT_FALSE(state_.StopClockRequest);
    EXPECT_NE(Text("PanelCurrentValue"), "???");

    // Declined: the question is recorded but no set-clock request goes out. Accepting on the
    // second click sends it.
    answer_ = false;
    Find<QPushButton>("ButtonSetClock").click();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].text,
              "Запись нового значения времени приведет к остановке процесса регистрации\n"
              "Вы действительно хотите остановить процесс?");
    EXPECT_FALSE(questions_[0].default_yes);
    EXPECT_FALSE(state_.SetClockRequest);
    answer_ = true;
    Find<QPushButton>("ButtonSetClock").click();
    EXPECT_TRUE(state_.SetClockRequest);

    // Stopped: no questions, the requests go out at once.
    state_.SetClockRequest = false;
    // Once stopped, Set clock asks nothing, so the count stays at 2. It sends the request and
    // drops PollDelay from 1000 to 1.
    state_.Type0Status = 0x00;
    state_.PollDelay = 1000;
    Find<QPushButton>("ButtonSetClock").click();
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_TRUE(state_.SetClockRequest);
    EXPECT_EQ(state_.PollDelay, 1);
    Find<QPushButton>("ButtonMeasure").click();
    EXPECT_TRUE(state_.ConvertRequest);
    EXPECT_EQ(Text("PanelCurrentValue"), "???");
    Find<QAction>("MenuStopClock").trigger();
    EXPECT_TRUE(state_.StopClockRequest);
}

// A stopped DS1922L with no samples and SampleRate 0. The main button on the status tab only
// switches to the start/stop tab: it starts nothing and asks nothing. It sets RefreshStartTab and
// PollDelay to 1, and the period box shows 1, not 0.
TEST_F(GaugeControls, MainButtonOnTheStatusTabWithoutAMissionOnlyLeadsToTheStartStopTab) {
    CreateForm();
    SetType1Logger(false, 0);
    state_.SampleRate = 0;
    state_.RefreshStartTab = false;
    // Enter in a comment line presses the main button, the window's default.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&Find<QLineEdit>("EditComment1"), &enter);
    EXPECT_EQ(Find<QTabWidget>("PageControl").currentIndex(), 2);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::StartStop);
    EXPECT_EQ(Find<QSpinBox>("SpinEditPeriod").value(), 1);
    EXPECT_TRUE(state_.RefreshStartTab);
    EXPECT_EQ(state_.PollDelay, 1);
    EXPECT_FALSE(state_.StartMissionRequest);
    EXPECT_TRUE(questions_.empty());
    EXPECT_TRUE(MainButton().isEnabled());
}

// On the start/stop tab, FlagAskNeed decides whether start and stop ask first. With asking, a
// declined start sends nothing. Without asking, the request goes out whatever answer_ holds.
TEST_F(GaugeControls, StartAndStopAskAsTheSettingSays) {
    CreateForm();
    ChooseTab(2);
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask);
        state_.FlagAskNeed = ask;
        questions_.clear();
        SetType1Logger(false, 0);
        answer_ = false;  // declined: nothing happens
        MainButton().click();
        EXPECT_EQ(state_.StartMissionRequest, !ask);
        // The test clears the request and re-enables the button itself, so the next click is
        // served.
        state_.StartMissionRequest = false;
        MainButton().setEnabled(true);

        answer_ = true;
        MainButton().click();
        EXPECT_TRUE(state_.StartMissionRequest);
        EXPECT_FALSE(MainButton().isEnabled());  // until the worker has started it
        state_.StartMissionRequest = false;
        MainButton().setEnabled(true);

        // Running with 3 samples: the same button now stops the mission.
        SetType1Logger(true, 3);
        MainButton().click();
        EXPECT_TRUE(state_.StopMissionRequest);
        EXPECT_FALSE(MainButton().isEnabled());
        state_.StopMissionRequest = false;
        MainButton().setEnabled(true);

        // With asking on there are three questions: the declined start, the accepted start and the
        // stop. Start defaults to yes, stop to no.
        if (ask) {
            ASSERT_EQ(questions_.size(), 3u);
            EXPECT_EQ(questions_[0].text, "Начать новый процесс регистрации?");
            EXPECT_TRUE(questions_[0].default_yes);
            EXPECT_EQ(questions_[2].text, "Вы действительно хотите остановить процесс?");
            EXPECT_FALSE(questions_[2].default_yes);
        } else {
            EXPECT_TRUE(questions_.empty());
        }
    }
}

// EndOfCycle applies the worker's captions, then empties them: the caption becomes "" and the page
// request None. While a start is pending the button stays disabled even though the worker asked
// for it enabled. Once the request is cleared, the next cycle enables it.
TEST_F(GaugeControls, EndOfCycleKeepsTheMainButtonDisabledWhileAStartIsPending) {
    CreateForm();
    zmt2::FormCaptions captions;  // the worker's: the button enabled
    captions.PageRequest = zmt2::GaugePage::Data;
    captions.ButtonCaption = "Стоп";
    state_.StartMissionRequest = true;
    form_->EndOfCycle(captions);
    EXPECT_FALSE(MainButton().isEnabled());
    EXPECT_EQ(MainButton().text(), "Стоп");
    EXPECT_EQ(captions.ButtonCaption, "");
    EXPECT_EQ(captions.PageRequest, zmt2::GaugePage::None);
    EXPECT_EQ(Find<QTabWidget>("PageControl").currentIndex(), 1);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Data);

    state_.StartMissionRequest = false;
    form_->EndOfCycle(captions);
    EXPECT_TRUE(MainButton().isEnabled());
}

// Choosing a tab sets ActivePage and the main button's caption. The data tab also sets
// RefreshStartTab and drops PollDelay to 1. With memory cleared, the log grid has 20 rows.
TEST_F(GaugeControls, TabChangesSetTheCaptionTheRequestsAndTheTab) {
    CreateForm();
    {
        auto lock = state_.Lock();
        state_.ChipType = ChipKind::Family21;
        state_.Type0Status = 0x40;  // memory cleared
        state_.LowAlarmT = -10;
        state_.HighAlarmT = 40;
    }
    state_.RefreshStartTab = false;
    state_.PollDelay = 1000;
    ChooseTab(1);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Data);
    EXPECT_EQ(MainButton().text(), "Считать");
    EXPECT_TRUE(state_.RefreshStartTab);
    EXPECT_EQ(state_.PollDelay, 1);
    EXPECT_EQ(Find<zmt2::StringGrid>("StringGridLog").RowCount(), 20);

    state_.Type0Status = 0x20;  // running
    // With the logger running, the start/stop tab offers Стоп, and its alarm boxes take LowAlarmT
    // and HighAlarmT.
    ChooseTab(2);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::StartStop);
    EXPECT_EQ(MainButton().text(), "Стоп");
    EXPECT_EQ(Find<QSpinBox>("SpinEditLow").value(), -10);  // set up from the logger
    EXPECT_EQ(Find<QSpinBox>("SpinEditHigh").value(), 40);
    EXPECT_EQ(state_.PollDelay, 1);  // after the spin edits' own 1000

    state_.Type0Status = 0x00;
    // With the logger stopped, the caption on the status tab is Старт.
    ChooseTab(0);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Status);
    EXPECT_EQ(MainButton().text(), "Старт");
}

// Read data leaves file mode and asks the worker for a download. It also forgets the current
// device: its ROM text is cleared and Present becomes false. The window moves to the data tab, and
// the menu items follow the chip kind rather than file mode.
TEST_F(GaugeControls, ReadDataLeavesFileModeAndAsksForADownload) {
    CreateForm();
    state_.FileViewMode = true;
    state_.DownloadRequest = false;
    {
        auto lock = state_.Lock();
        state_.CurrentDevice.Present = true;
        state_.CurrentRomText = "5A 41 00000012AB34";
    }
    form_->setWindowTitle("\"mission.zmt\"");
    Find<QToolButton>("SpeedButtonRead").click();
    EXPECT_FALSE(state_.FileViewMode);
    EXPECT_TRUE(state_.DownloadRequest);
    EXPECT_EQ(state_.CurrentRomText, "");
    EXPECT_FALSE(state_.CurrentDevice.Present);
    EXPECT_EQ(state_.ActivePage, zmt2::GaugePage::Data);
    EXPECT_EQ(MainButton().text(), "Считать");
    EXPECT_TRUE(Find<QAction>("MenuStopClock").isEnabled());  // type 0 outside file mode
    EXPECT_FALSE(Find<QAction>("MenuCalibration").isEnabled());
}

// A panel's hint replaces the status bar text while the pointer is over it. On leaving, the text
// last given by ShowStatusBar comes back.
TEST_F(GaugeControls, HintsShowOnTheStatusBarOverTheProgramsText) {
    CreateForm();
    zmt2::FormCaptions captions;
    captions.StatusBarText = "Связь OK";
    form_->ShowStatusBar(captions);
    auto& bar = Find<QStatusBar>("StatusBar");
    auto& panel = Find<QLabel>("PanelGaugeTime");
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&panel, &enter);
    EXPECT_EQ(bar.currentMessage(), "Время по часам регистратора");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&panel, &leave);
    EXPECT_EQ(bar.currentMessage(), "Связь OK");
}

// Each button and menu item only calls its hook in Commands(), in the order clicked. Settings is
// opened once, from the toolbar only. Its two commands stay disabled until EnableSettingsCommands
// is called.
TEST_F(GaugeControls, CommandsOfOtherWindowsGoToTheirHooks) {
    CreateForm();
    std::vector<std::string> calls;
    auto& commands = form_->Commands();
    commands.SaveMission = [&] { calls.push_back("save"); };
    commands.OpenMission = [&] { calls.push_back("open"); };
    commands.CopyLog = [&] { calls.push_back("copy log"); };
    commands.CopyHistogram = [&] { calls.push_back("copy histogram"); };
    commands.PrintTable = [&] { calls.push_back("print"); };
    commands.OpenSettings = [&] { calls.push_back("settings"); };
    for (const char* button :
         {"SpeedButtonSave", "SpeedButtonOpen", "SpeedButtonLogToClipboard",
          "SpeedButtonHistToClipboard", "SpeedButtonPrint", "SpeedButtonConfig"}) {
        Find<QToolButton>(button).click();
    }
    for (const char* item : {"MenuFileSaveAs", "MenuFileOpen", "MenuLogToClipboard",
                             "MenuHistToClipboard", "MenuFilePrint"}) {
        Find<QAction>(item).trigger();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "open", "copy log", "copy histogram",
                                               "print", "settings", "save", "open", "copy log",
                                               "copy histogram", "print"}));
    // The settings dialog is open: its commands come back when it closes.
    EXPECT_FALSE(Find<QToolButton>("SpeedButtonConfig").isEnabled());
    EXPECT_FALSE(Find<QAction>("MenuConfig").isEnabled());
    form_->EnableSettingsCommands();
    EXPECT_TRUE(Find<QAction>("MenuConfig").isEnabled());
}

}  // namespace
