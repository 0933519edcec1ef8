/*
 * Tests the gauge main window against an emulated 1-Wire line with no loggers, a virtual clock and
 * a fresh test folder that serves as its working folder. CreateForm builds each form from the
 * fixture's shared LoggerState, adapter library, clock and folder path, and the form keeps its
 * settings in ZMT2.ini in that folder. LampWatch records every palette change of the status lamp,
 * so a test can check the order of colours afterwards, because events are served in bursts and the
 * final colour alone would hide a red-then-gray sequence. The tests cover the designed layout, the
 * report of a line with no logger, how the stored window position is limited on screen and saved
 * at close, closing while the worker is blocked in a synchronised call, and a missing serial port.
 */
#include "zmt2/app/gauge_form.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "platform/onewire/library_factory.h"
#include "platform/profile/profile_file.h"
#include "test_folder.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

namespace fs = std::filesystem;
using platform::profile::ProfileFile;

// Every colour the lamp takes, in order.
class LampWatch final : public QObject {
public:
    // Holds the lamp by reference and installs itself as the lamp's event filter, so the lamp must
    // outlive this object; in the test the watch is declared after the form and is therefore
    // destroyed first.
    explicit LampWatch(QWidget& lamp) : lamp_(lamp) { lamp.installEventFilter(this); }
    std::vector<QColor> colours;

protected:
    // Records the lamp's Window colour after each palette change, so colours holds one entry per
    // change, repeats included; returning false lets the lamp still handle the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            colours.push_back(lamp_.palette().color(QPalette::Window));
        }
        return false;
    }

private:
    QWidget& lamp_;
};

class GaugeForm : public ::testing::Test {
protected:
    // The dev subfolder is the device directory for the serial port test and stays empty, so no
    // port is found there.
    void SetUp() override { fs::create_directories(dir_ / "dev"); }

    // Each call builds a new form that shares the fixture's state, clock and folder; the tests
    // rely on the form being visible and its worker running once this returns.
    std::unique_ptr<zmt2::TfrmGauge> CreateForm(platform::onewire::AdapterLibrary& library) {
        return std::make_unique<zmt2::TfrmGauge>(state_, library, clock_, dir_.string());
    }
    // Dereferences the status bar without a check; the layout test asserts that it exists.
    QString StatusText(zmt2::TfrmGauge& form) {
        return form.findChild<QStatusBar*>("StatusBar")->currentMessage();
    }

    zmt2::testing::TestFolder folder_;
    // Initialised from folder_, which works only because folder_ is declared, and so constructed,
    // before dir_.
    const fs::path dir_ = folder_.Path();
    zmt2::LoggerState state_;
    platform::VirtualClock clock_;
    // A line with no devices on it, so the worker finds no logger.
    platform::onewire::EmulatedAdapterLibrary empty_line_{
        std::make_shared<platform::onewire::EmulatedLine>()};
};

TEST_F(GaugeForm, ShellHasTheDesignedControls) {
    auto form = CreateForm(empty_line_);
    EXPECT_EQ(form->centralWidget()->size(), QSize(426, 385));
    EXPECT_TRUE(form->isVisible());

    auto* pages = form->findChild<QTabWidget*>("PageControl");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabPosition(), QTabWidget::South);
    const char* const names[] = {"TabSheetStatus", "TabSheetData", "TabSheetStartStop"};
    const char* const captions[] = {"Состояние", "Данные", "Старт/стоп"};
    ASSERT_EQ(pages->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), names[i]);
        EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
    }
    EXPECT_EQ(pages->currentIndex(), 0);

    auto* lamp = form->findChild<QFrame*>("PanelLamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->size(), QSize(8, 8));
    EXPECT_NE(form->findChild<QStatusBar*>("StatusBar"), nullptr);
    // The form records ZMT2.ini in the folder it was given as the INI path in the shared state.
    EXPECT_EQ(state_.IniPath, (dir_ / "ZMT2.ini").string());
}

TEST_F(GaugeForm, NoLoggerOnTheLineIsReportedAndThePositionSavedAtClose) {
    // Stored too far down: placed 25 pixels above the plain limit.
    ProfileFile ini(dir_ / "ZMT2.ini");
    ASSERT_TRUE(ini.WriteString("FormMain", "Top", "100000"));
    ASSERT_TRUE(ini.WriteString("FormMain", "Left", "7"));

    auto form = CreateForm(empty_line_);
    EXPECT_EQ(form->windowTitle(), "ZMT-2. Регистратор не подключен");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Expected y is the screen height minus the window height minus 25, e.g. with a 1080-pixel
    // screen and a 400-pixel window, 1080 - 400 - 25 = 655; the stored Left of 7 is kept
    // unchanged.
    EXPECT_EQ(form->pos(), QPoint(7, screen.height() - form->height() - 25));

    LampWatch lamp(*form->findChild<QFrame*>("PanelLamp"));
    const QColor red(255, 0, 0), gray(128, 128, 128);
    // Waits until the status bar reports no logger and the lamp has turned red and later gray;
    // gray is searched for only after the first red, so a gray set before red does not count.
    ASSERT_TRUE(zmt2::testing::ServeEventsUntil([&] {
        const auto& c = lamp.colours;
        const auto first_red = std::find(c.begin(), c.end(), red);
        return StatusText(*form) == "Регистратор не подключен" &&
               std::find(first_red, c.end(), gray) != c.end();
    }));
    EXPECT_EQ(form->windowTitle(), "ZMT-2. Регистратор не подключен");

    form->move(40, 50);
    // Closing writes the current position to the INI file and leaves the session handle at zero.
    form->close();
    EXPECT_EQ(ini.GetString("FormMain", "Left", ""), "40");
    EXPECT_EQ(ini.GetString("FormMain", "Top", ""), "50");
    EXPECT_EQ(state_.SessionHandle, 0);
}

TEST_F(GaugeForm, ClosingWhileTheWorkerWaitsInASynchronisedCallEndsIt) {
    auto form = CreateForm(empty_line_);
    // No events are served: the worker's first call to the window blocks it.
    while (form->WindowSync().PendingCalls() == 0) std::this_thread::yield();

    form->close();  // would end the process if the worker had not stopped in time
    // No synchronised call is left pending after close, and the saved Left equals the form's x, so
    // the position was written even though the worker had been blocked.
    EXPECT_EQ(form->WindowSync().PendingCalls(), 0u);
    EXPECT_EQ(ProfileFile(dir_ / "ZMT2.ini").GetString("FormMain", "Left", "none"),
              std::to_string(form->x()));
}

TEST_F(GaugeForm, AMissingSerialPortIsReportedByTheAdapterSetUp) {
    platform::onewire::LibraryOptions options;
    options.device_dir = dir_ / "dev";  // holds no serial devices
    // The real adapter library, pointed at the empty device folder, so its set-up finds no port.
    const auto hardware = platform::onewire::MakeAdapterLibrary(options);

    auto form = CreateForm(*hardware);
    // The set-up failure reaches the status bar, and the lamp is left red.
    ASSERT_TRUE(
        zmt2::testing::ServeEventsUntil([&] { return StatusText(*form) == "Порт не существует"; }));
    EXPECT_EQ(form->findChild<QFrame*>("PanelLamp")->palette().color(QPalette::Window),
              QColor(255, 0, 0));
}

}  // namespace
