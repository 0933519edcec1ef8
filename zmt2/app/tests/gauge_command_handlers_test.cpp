// The main window's file, clipboard and chart commands as the program wires them: driven
// through the window's controls, with scripted file dialogs, against an empty 1-Wire line
// (a mission file's data needs no logger) or an emulated DS1923.
#include "zmt2/app/gauge_command_handlers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/library_factory.h"
#include "test_folder.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/string_grid.h"
#include "zmt2/charts/graphic_form.h"
#include "zmt2/charts/hist_form.h"
#include "zmt2/charts/statistics_form.h"
#include "zmt2/files/tests/scripted_dialogs.h"
#include "zmt2/logger/tests/emulated_line_rig.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

namespace fs = std::filesystem;
using zmt2::charts::RangeColour;
using zmt2::testing::ServeEventsUntil;

// Three samples, 10 minutes apart from 5 January 2017, 09:05: 23,5, -0,5 and 0,0 °C;
// comments "Склад №3" and "Партия 17".
const fs::path kMissionFile = fs::path(ZMT2_FILES_FIXTURES) / "ds1922l_comments.zmt";

// Holds the worker inside the log read of a download until released.
class DownloadGate {
public:
    // The worker's side, in the answer to every frame that starts a memory read.
    void PassOrWait() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        waiting_ = true;
        changed_.wait(lock, [this] { return released_; });
    }
    void Arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        armed_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool waiting_ = false;
    bool released_ = false;
};

class GaugeCommandsTest : public ::testing::Test {
protected:
    // A worker held in a download would keep the window from closing.
    void TearDown() override {
        gate_.Release();
        form_.reset();
    }

    void Start(platform::onewire::AdapterLibrary& library) {
        form_ = std::make_unique<zmt2::TfrmGauge>(state_, library, clock_, folder_.Path().string());
        auto dialogs = std::make_unique<zmt2::files::testing::ScriptedDialogs>();
        dialogs_ = dialogs.get();
        handlers_ = new zmt2::GaugeCommandHandlers(*form_, state_, clock_, folder_.Path().string(),
                                                   std::move(dialogs));
    }
    void OpenMissionFile() {
        dialogs_->Files.push_back(kMissionFile.string());
        Find<QToolButton>("SpeedButtonOpen").click();
        ASSERT_TRUE(state_.FileViewMode);
    }

    zmt2::MissionData Mission() {
        auto lock = state_.Lock();
        return state_.Mission;
    }

    template <typename T>
    T& Find(const char* name) {
        T* found = form_->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    zmt2::testing::TestFolder folder_;
    platform::VirtualClock clock_;
    platform::onewire::EmulatedAdapterLibrary empty_line_{
        std::make_shared<platform::onewire::EmulatedLine>()};
    std::unique_ptr<platform::onewire::AdapterLibrary> emulated_;
    std::unique_ptr<zmt2::testing::TappedLibrary> tapped_;
    DownloadGate gate_;
    zmt2::LoggerState state_;
    std::unique_ptr<zmt2::TfrmGauge> form_;  // its worker ends before the rest goes
    zmt2::files::testing::ScriptedDialogs* dialogs_ = nullptr;  // the handlers own it
    zmt2::GaugeCommandHandlers* handlers_ = nullptr;            // the window owns them
};

TEST_F(GaugeCommandsTest, AnOpenedFileIsShownOnTheDataTabAndSavedAgain) {
    Start(empty_line_);
    OpenMissionFile();
    EXPECT_EQ(Find<QTabWidget>("PageControl").currentIndex(), 1);
    EXPECT_EQ(Find<QPushButton>("ButtonMain").text(), "Считать");
    EXPECT_TRUE(Find<QRadioButton>("RadioButtonDateTime").isChecked());
    EXPECT_EQ(form_->windowTitle(), "\"ds1922l_comments.zmt\"");
    EXPECT_EQ(form_->CommentText(1), "Склад №3");
    EXPECT_EQ(form_->CommentText(2), "Партия 17");
    EXPECT_EQ(Find<QStatusBar>("StatusBar").currentMessage(),
              "Данные считаны из файла \"ds1922l_comments.zmt\"");
    EXPECT_FALSE(Find<QAction>("MenuStopClock").isEnabled());  // no logger in file mode
    // The worker refills the data tab from the file's mission.
    zmt2::StringGrid& log = Find<zmt2::StringGrid>("StringGridLog");
    ASSERT_TRUE(ServeEventsUntil([&] { return log.Cell(2, 1) == "23,5"; }));
    EXPECT_EQ(log.Cell(2, 3), "0,0");

    // Saved and opened again: the same comments and samples.
    const fs::path saved = folder_.Path() / "saved.zmt";
    dialogs_->Files.push_back(saved.string());
    Find<QToolButton>("SpeedButtonSave").click();
    const zmt2::MissionData before = Mission();
    form_->SetCommentText(1, "");
    form_->SetCommentText(2, "");
    dialogs_->Files.push_back(saved.string());
    Find<QToolButton>("SpeedButtonOpen").click();
    EXPECT_EQ(form_->windowTitle(), "\"saved.zmt\"");
    EXPECT_EQ(form_->CommentText(1), "Склад №3");
    EXPECT_EQ(form_->CommentText(2), "Партия 17");
    const zmt2::MissionData after = Mission();
    EXPECT_EQ(after.SampleCount, 3);
    EXPECT_EQ(after.Temperatures, before.Temperatures);
    EXPECT_DOUBLE_EQ(after.FirstSampleTime, before.FirstSampleTime);
    EXPECT_TRUE(dialogs_->Warnings.empty());
}

TEST_F(GaugeCommandsTest, TheLogIsCopiedInTheViewShown) {
    struct Case {
        const char* radio;
        const char* start;
    };
    const Case cases[] = {{"RadioButtonDateTime", "5 янв 2017\t09:05\t23,5\r\n"},
                          {"RadioButtonMinutes", "0\t23,5\r\n10\t-0,5\r\n20\t0,0\r\n"}};
    Start(empty_line_);
    OpenMissionFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        Find<QRadioButton>(c.radio).click();
        QGuiApplication::clipboard()->clear();
        Find<QToolButton>("SpeedButtonLogToClipboard").click();
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QString::fromUtf8(c.start)))
            << QGuiApplication::clipboard()->text().toStdString();
    }
}

// One window of each; its commands stay disabled while it is open and come back when it
// closes.
TEST_F(GaugeCommandsTest, GraphAndHistogramOpenOnceAndGiveTheirCommandsBackWhenClosed) {
    struct Case {
        const char* tool_button;
        const char* menu_item;
        const char* data_tab_button;
        std::function<QWidget*(const zmt2::GaugeCommandHandlers&)> window;
    };
    const Case cases[] = {
        {"SpeedButtonGraph", "MenuGraph", "ButtonGraph", [](const auto& h) { return h.Graph(); }},
        {"SpeedButtonHist", "MenuHist", "ButtonHist", [](const auto& h) { return h.Histogram(); }}};
    Start(empty_line_);
    OpenMissionFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool_button);
        const auto window = [&] { return c.window(*handlers_); };
        const auto enabled = [&] {
            return std::vector{Find<QToolButton>(c.tool_button).isEnabled(),
                               Find<QAction>(c.menu_item).isEnabled(),
                               Find<QPushButton>(c.data_tab_button).isEnabled()};
        };
        Find<QToolButton>(c.tool_button).click();
        EXPECT_EQ(enabled(), std::vector(3, false));
        ASSERT_TRUE(ServeEventsUntil([&] { return window() != nullptr; }));
        EXPECT_TRUE(window()->isVisible());
        Find<QAction>(c.menu_item).trigger();  // disabled: nothing happens
        EXPECT_FALSE(state_.GraphRequest || state_.HistogramRequest);
        EXPECT_EQ(form_->findChildren<zmt2::charts::TfrmGraphic*>().size() +
                      form_->findChildren<zmt2::charts::TfrmHist*>().size(),
                  1);
        EXPECT_EQ(enabled(), std::vector(3, false));

        window()->close();
        EXPECT_EQ(enabled(), std::vector(3, true));
        ASSERT_TRUE(ServeEventsUntil([&] { return window() == nullptr; }));  // deleted later
    }
}

TEST_F(GaugeCommandsTest, StatisticsStartWithTheSelectedLogRows) {
    Start(empty_line_);
    OpenMissionFile();
    zmt2::StringGrid& log = Find<zmt2::StringGrid>("StringGridLog");
    ASSERT_TRUE(ServeEventsUntil([&] { return !log.Cell(1, 3).isEmpty(); }));
    log.selectionModel()->select(QItemSelection(log.model()->index(1, 0), log.model()->index(2, 1)),
                                 QItemSelectionModel::ClearAndSelect);

    QAction& command = Find<QAction>("MenuStatistics");
    command.trigger();
    EXPECT_FALSE(command.isEnabled());
    ASSERT_TRUE(ServeEventsUntil([&] { return handlers_->Statistics() != nullptr; }));
    EXPECT_EQ(handlers_->Statistics()->Range(), (zmt2::charts::RecordRange{2, 3}));
    EXPECT_FALSE(command.isEnabled());
    handlers_->Statistics()->close();
    EXPECT_TRUE(command.isEnabled());
}

// In file mode the alarm range of the start/stop tab is the mission's: both open windows
// redraw with it, as they do with a changed comment.
TEST_F(GaugeCommandsTest, OpenChartsRedrawOnACommentOrThresholdChange) {
    Start(empty_line_);
    OpenMissionFile();
    Find<QToolButton>("SpeedButtonGraph").click();
    Find<QToolButton>("SpeedButtonHist").click();
    ASSERT_TRUE(ServeEventsUntil([&] { return handlers_->Graph() && handlers_->Histogram(); }));
    zmt2::charts::TfrmGraphic& graph = *handlers_->Graph();
    zmt2::charts::TfrmHist& histogram = *handlers_->Histogram();

    form_->SetCommentText(2, "Партия 18");
    graph.TimerTick();
    histogram.TimerTick();
    EXPECT_EQ(graph.TitleLines().at(1), "Партия 18");
    EXPECT_EQ(histogram.TitleLines().at(1), "Партия 18");

    // The samples are 23,5, -0,5 and 0,0 °C.
    struct Case {
        int low, high;
        RangeColour first, last;
        int red, green, blue;  // samples in the histogram by colour
    };
    const Case cases[] = {{-10, 30, RangeColour::Green, RangeColour::Green, 0, 3, 0},
                          {5, 20, RangeColour::Red, RangeColour::Blue, 1, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.high);
        Find<QSpinBox>("SpinEditLow").setValue(c.low);
        Find<QSpinBox>("SpinEditHigh").setValue(c.high);
        graph.TimerTick();
        histogram.TimerTick();
        const auto& curve = graph.Shown().Temperature;
        ASSERT_FALSE(curve.empty());
        EXPECT_EQ(curve.front().Colour, c.first);
        EXPECT_EQ(curve.back().Colour, c.last);
        std::map<RangeColour, int> counts;
        for (const auto& bar : histogram.Bars()) counts[bar.Colour] += bar.Count;
        EXPECT_EQ(counts[RangeColour::Red], c.red);
        EXPECT_EQ(counts[RangeColour::Green], c.green);
        EXPECT_EQ(counts[RangeColour::Blue], c.blue);
    }
}

// The download runs on the worker: while it is held in the middle of reading the log the
// window goes on serving its events and takes commands, which the worker serves once the
// download is done.
TEST_F(GaugeCommandsTest, TheWindowServesEventsWhileTheWorkerDownloads) {
    platform::onewire::LibraryOptions options;
    options.emulate = {"ds1923"};
    options.clock = &clock_;
    emulated_ = platform::onewire::MakeAdapterLibrary(options);
    tapped_ = std::make_unique<zmt2::testing::TappedLibrary>(*emulated_);
    // A memory read starts with a match ROM frame.
    tapped_->SetTamper(0x55, [this](std::vector<std::uint8_t>&) { gate_.PassOrWait(); });
    Start(*tapped_);
    QObject::connect(&Find<QStatusBar>("StatusBar"), &QStatusBar::messageChanged,
                     [&](const QString& text) {
                         if (text == "Чтение журнала температуры...") gate_.Arm();
                     });
    ASSERT_TRUE(ServeEventsUntil([&] { return gate_.Waiting(); }));
    ASSERT_TRUE(state_.DownloadRequest);

    bool timer_fired = false;
    QTimer::singleShot(0, [&] { timer_fired = true; });
    ASSERT_TRUE(ServeEventsUntil([&] { return timer_fired; }));
    Find<QTabWidget>("PageControl").setCurrentIndex(1);
    QAction& statistics = Find<QAction>("MenuStatistics");
    statistics.trigger();
    EXPECT_FALSE(statistics.isEnabled());
    EXPECT_TRUE(gate_.Waiting());

    gate_.Release();
    // No samples: the worker gives the command back after the download.
    ASSERT_TRUE(ServeEventsUntil([&] { return statistics.isEnabled(); }));
    EXPECT_FALSE(state_.DownloadRequest);
    EXPECT_EQ(handlers_->Statistics(), nullptr);
}

}  // namespace
