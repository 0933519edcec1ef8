// The settings dialog on a fake machine (its /dev and /sys in a test folder), and the main
// window's commands of the settings and calibration dialogs.
#include "zmt2/app/config_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "test_folder.h"
#include "zmt2/app/dialog_commands.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/calibration/calibr_form.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

using zmt2::ChipKind;

namespace fs = std::filesystem;
using platform::profile::ProfileFile;

// Each test builds fake dev and sys trees inside a test folder and opens the settings dialog on
// them through Open(). It then checks both the in-memory LoggerState and the profile file the
// dialog writes.
class ConfigDialog : public ::testing::Test {
protected:
    // dialog_ is a QPointer, so it turns null once a test has deleted the dialog itself. Deleting
    // the null pointer here then does nothing.
    ~ConfigDialog() override { delete dialog_.data(); }

    void Touch(const fs::path& file, const std::string& text = "") {
        // The parent folders are created first because the fake trees start out empty.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // /dev/ttySn with a UART behind it: COM(n+1).
    void AddUart(int index) {
        const std::string name = "ttyS" + std::to_string(index);
        Touch(roots_.dev / name);
        // The device node, the sysfs device folder and the type file holding "4" are written
        // together. These three make a fake ttySn that the dialog lists as COM n+1.
        fs::create_directories(roots_.sys / "class/tty" / name / "device");
        Touch(roots_.sys / "class/tty" / name / "type", "4");
    }
    void AddParallelPort(int index) { Touch(roots_.dev / ("parport" + std::to_string(index))); }
    std::string Device(const char* name) const { return (roots_.dev / name).string(); }

    zmt2::TfrmConfig& Open() {
        // The dev root has to exist even when no port was added, as in the USB-only test. Open()
        // replaces dialog_ without deleting the earlier dialog, so tests that open it more than
        // once delete it themselves.
        fs::create_directories(roots_.dev);
        dialog_ = new zmt2::TfrmConfig(state_, ini_, platform::ports::PortDiscovery(roots_));
        return *dialog_;
    }
    template <typename Widget>
    Widget& Find(const char* name) {
        auto* widget = dialog_->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    // The user picks an item of a list.
    void Choose(const char* list, int item) {
        auto& combo = Find<QComboBox>(list);
        combo.setCurrentIndex(item);
        // setCurrentIndex does not emit activated, which Qt raises only when the user picks an
        // item. The test emits it by hand so the dialog's handler runs as it would for a user's
        // choice.
        emit combo.activated(item);
    }
    std::vector<std::string> Items(const char* list) {
        auto& combo = Find<QComboBox>(list);
        std::vector<std::string> items;
        for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
        return items;
    }
    // Returns "none" for a key the dialog never wrote. This lets a test tell an unwritten key
    // apart from any stored value.
    std::string Stored(const char* key) { return ini_.GetString("Config", key, "none"); }

    zmt2::testing::TestFolder folder_;
    // All three roots lie inside the test folder, so port discovery sees only the files the test
    // creates.
    const platform::ports::PortRoots roots_{folder_.Path() / "dev", folder_.Path() / "sys",
                                            folder_.Path() / "run", ""};
    const ProfileFile ini_{folder_.Path() / "ZMT2.ini"};
    zmt2::LoggerState state_;
    QPointer<zmt2::TfrmConfig> dialog_;
};

// The ports are added in the order 9, 2, 0 and come back sorted by number. PortNumber 3 selects
// index 1 because ttyS2 is listed as COM3.
TEST_F(ConfigDialog, SerialPortsAreListedInNumberOrderWithTheirDevices) {
    AddUart(9);
    AddUart(2);
    AddUart(0);
    state_.PortNumber = 3;
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Параметры");
    EXPECT_EQ(dialog_->height(), 273);
    // The height is fixed, but the width is only a lower bound.
    EXPECT_GE(dialog_->width(), 357);  // wider where the font in use needs it
    EXPECT_EQ(Find<QComboBox>("cbAdapter").currentText(), "Версия 3 (COM)");
    EXPECT_EQ(Items("cbPort"), (std::vector<std::string>{"COM1 (" + Device("ttyS0") + ")",
                                                         "COM3 (" + Device("ttyS2") + ")",
                                                         "COM10 (" + Device("ttyS9") + ")"}));
    EXPECT_EQ(dialog_->PortTable(), (std::vector<int>{1, 3, 10}));
    EXPECT_EQ(Find<QComboBox>("cbPort").currentIndex(), 1);
    EXPECT_TRUE(Find<QComboBox>("cbPort").isEnabled());

    // RecheckAdapter is cleared first, which shows that picking a port sets it again. The picked
    // port number, 10, is stored both in the state and in the profile.
    state_.RecheckAdapter = false;
    Choose("cbPort", 2);
    EXPECT_EQ(state_.PortNumber, 10);
    EXPECT_EQ(Stored("PortNumber"), "10");
    EXPECT_TRUE(state_.RecheckAdapter);
}

TEST_F(ConfigDialog, NoMoreThanTwentyPortsAreListed) {
    // Twenty-two UARTs are created, ttyS21 down to ttyS0. Only COM1 to COM20 are listed, so the
    // limit keeps the lowest numbers, not the first ones found.
    for (int index = 21; index >= 0; --index) AddUart(index);
    Open();
    std::vector<int> first_twenty;
    for (int number = 1; number <= 20; ++number) first_twenty.push_back(number);
    EXPECT_EQ(dialog_->PortTable(), first_twenty);
    EXPECT_EQ(Find<QComboBox>("cbPort").count(), 20);
}

// Stored port 7 does not exist here. The dialog selects the first listed port and sets PortNumber
// to 1 in the state, but the profile still holds 7.
TEST_F(ConfigDialog, AStoredPortThatIsGoneGivesWayToTheFirstInMemoryOnly) {
    AddUart(0);
    AddUart(2);
    ini_.WriteString("Config", "PortNumber", "7");
    state_.PortNumber = 7;
    Open();
    EXPECT_EQ(Find<QComboBox>("cbPort").currentIndex(), 0);
    EXPECT_EQ(state_.PortNumber, 1);
    EXPECT_EQ(Stored("PortNumber"), "7");
}

// The stored PortType decides the list position. 6 is item 0 with a single USB entry. 1 and 2 are
// the COM and LPT items. 5 is item 3. 9 is item 4, but it sets the state's type to 1. The state
// starts each round at type 4 and port 4, so any change shows up.
TEST_F(ConfigDialog, TheStoredAdapterIsSelected) {
    AddUart(0);
    AddParallelPort(0);
    const struct {
        const char* stored;
        int item;
        int type;
        std::vector<std::string> ports;
    } cases[] = {
        {"6", 0, 6, {"USB"}},
        {"1", 1, 1, {"COM1 (" + Device("ttyS0") + ")"}},
        {"2", 2, 2, {"LPT1 (" + Device("parport0") + ")"}},
        {"5", 3, 5, {"COM1 (" + Device("ttyS0") + ")"}},
        {"9", 4, 1, {"COM1 (" + Device("ttyS0") + ")"}},
        {"3", -1, 4, {}},  // no adapter stands for it: nothing is selected or changed
    };
    for (const auto& c : cases) {
        ini_.WriteString("Config", "PortType", c.stored);
        state_.PortType = 4;
        state_.PortNumber = 4;
        Open();
        EXPECT_EQ(Find<QComboBox>("cbAdapter").currentIndex(), c.item) << c.stored;
        EXPECT_EQ(state_.PortType, c.type) << c.stored;
        EXPECT_EQ(Items("cbPort"), c.ports) << c.stored;
        // The port list is enabled only when a port-based adapter is selected. It stays disabled
        // for the USB item and when no item is selected.
        EXPECT_EQ(Find<QComboBox>("cbPort").isEnabled(), c.item != 0 && c.item != -1) << c.stored;
        // When an adapter is matched, PortNumber moves to the first listed port, which is 1 in
        // every case here. With no match the state keeps 4.
        EXPECT_EQ(state_.PortNumber, c.item == -1 ? 4 : 1) << c.stored;
        // The dialog is deleted here; otherwise the next Open() would leave this one alive
        // alongside the new one.
        delete dialog_.data();
    }
}

// Each round starts from COM port 3. Item 4 stores 9 but sets the type to 1, and it keeps port 3
// because COM3 exists. Item 2 lists only parport1, so the port becomes 2. Item 0 sets the port to
// 1.
TEST_F(ConfigDialog, ChoosingAnAdapterStoresItsTypeAndAsksForTheAdapterAgain) {
    AddUart(0);
    AddUart(2);
    AddParallelPort(1);
    const struct {
        int item;
        const char* stored;
        int type;
        int port;
        std::vector<std::string> ports;
    } cases[] = {
        {0, "6", 6, 1, {"USB"}},
        {4, "9", 1, 3, {"COM1 (" + Device("ttyS0") + ")", "COM3 (" + Device("ttyS2") + ")"}},
        {3, "5", 5, 3, {"COM1 (" + Device("ttyS0") + ")", "COM3 (" + Device("ttyS2") + ")"}},
        {2, "2", 2, 2, {"LPT2 (" + Device("parport1") + ")"}},
    };
    for (const auto& c : cases) {
        ini_.WriteString("Config", "PortType", "1");
        ini_.WriteString("Config", "PortNumber", "3");
        state_.PortType = 1;
        state_.PortNumber = 3;
        state_.RecheckAdapter = false;
        Open();
        Choose("cbAdapter", c.item);
        EXPECT_EQ(Stored("PortType"), c.stored) << c.item;
        EXPECT_EQ(state_.PortType, c.type) << c.item;
        EXPECT_EQ(state_.PortNumber, c.port) << c.item;
        // Only the adapter choice is written, so the stored port stays "3" in every case.
        EXPECT_EQ(Stored("PortNumber"), "3") << c.item;  // the file keeps the port
        EXPECT_EQ(Items("cbPort"), c.ports) << c.item;
        EXPECT_EQ(Find<QComboBox>("cbPort").isEnabled(), c.item != 0) << c.item;
        EXPECT_TRUE(state_.RecheckAdapter) << c.item;
        delete dialog_.data();
    }
}

// With no ports, items 2 to 4 are refused: the list goes back to item 1, nothing is stored, and
// RecheckAdapter stays false. Only the USB item 0 is accepted.
TEST_F(ConfigDialog, WithoutPortsOnlyTheUsbAdapterCanBeChosen) {
    Open();
    EXPECT_EQ(Find<QComboBox>("cbPort").count(), 0);
    EXPECT_FALSE(Find<QComboBox>("cbPort").isEnabled());
    state_.RecheckAdapter = false;
    for (const int item : {2, 3, 4}) {
        Choose("cbAdapter", item);
        EXPECT_EQ(Find<QComboBox>("cbAdapter").currentIndex(), 1) << item;
        EXPECT_EQ(Stored("PortType"), "none") << item;
        EXPECT_EQ(state_.PortType, 1) << item;
        EXPECT_FALSE(state_.RecheckAdapter) << item;
    }
    Choose("cbAdapter", 0);
    EXPECT_EQ(Stored("PortType"), "6");
    EXPECT_EQ(Items("cbPort"), std::vector<std::string>{"USB"});
    EXPECT_TRUE(state_.RecheckAdapter);
}

TEST_F(ConfigDialog, TheCorrectionFollowsTheLoggerKind) {
    const struct {
        ChipKind chip_type;
        float correction;
        const char* shown;
        float kept;
    } cases[] = {
        {ChipKind::Family21, 2.5f, "+2.5", 2.5f}, {ChipKind::Family21, -5.0f, "-5.0", -5.0f},
        {ChipKind::Family21, 5.0f, "+5.0", 5.0f}, {ChipKind::Family21, 7.0f, "0.0", 0.0f},
        {ChipKind::DS1922L, 2.5f, "0.0", 0.0f},   {ChipKind::DS1922T, -1.0f, "0.0", 0.0f},
        {ChipKind::DS1923, 1.5f, "0.0", 0.0f},
    };
    for (const auto& c : cases) {
        state_.ChipType = c.chip_type;
        state_.CurrentDevice.Correction = c.correction;
        Open();
        EXPECT_EQ(Find<QComboBox>("cbCorrection").currentText().toStdString(), c.shown)
            << zmt2::ProfileOf(c.chip_type).Name << " " << c.correction;
        EXPECT_EQ(Find<QComboBox>("cbCorrection").isEnabled(), c.chip_type == ChipKind::Family21);
        EXPECT_EQ(state_.CurrentDevice.Correction, c.kept);
        EXPECT_FALSE(state_.WriteCorrectionRequest);
        delete dialog_.data();
    }

    state_.ChipType = ChipKind::Family21;
    Open();
    // The list has 21 items and item 7 reads -1.5, which fits steps of 0.5 starting at -5.0: -5.0
    // + 7 × 0.5 = -1.5. Only a user pick sets WriteCorrectionRequest.
    EXPECT_EQ(Items("cbCorrection").size(), 21u);
    Choose("cbCorrection", 7);
    EXPECT_EQ(Find<QComboBox>("cbCorrection").currentText(), "-1.5");
    EXPECT_EQ(state_.CurrentDevice.Correction, -1.5f);
    EXPECT_TRUE(state_.WriteCorrectionRequest);
}

TEST_F(ConfigDialog, CheckBoxesShowAndSetTheirFlags) {
    const struct {
        const char* box;
        const char* key;
        std::function<bool()> flag;
    } cases[] = {
        {"CheckBoxComment1", "FlagComment1ToHeader", [&] { return state_.FlagComment1ToHeader; }},
        {"CheckBoxComment2", "FlagComment2ToHeader", [&] { return state_.FlagComment2ToHeader; }},
        {"CheckBoxDate", "FlagDateToHeader", [&] { return state_.FlagDateToHeader; }},
        {"CheckBoxTime", "FlagTimeToHeader", [&] { return state_.FlagTimeToHeader; }},
        {"CheckBoxAskNeed", "FlagAskNeed", [&] { return state_.FlagAskNeed; }},
        {"CheckBoxClockStop", "FlagClockStopNeed", [&] { return state_.FlagClockStopNeed.load(); }},
    };
    // FlagDateToHeader is cleared first so that at least one box starts unchecked. Each click must
    // toggle its flag and store Y or N for the new value. FlagClockStopNeed is atomic, so it is
    // read with load().
    state_.FlagDateToHeader = false;
    Open();
    for (const auto& c : cases) {
        auto& box = Find<QCheckBox>(c.box);
        const bool was = c.flag();
        EXPECT_EQ(box.isChecked(), was) << c.box;
        box.click();
        EXPECT_EQ(c.flag(), !was) << c.box;
        EXPECT_EQ(Stored(c.key), was ? "N" : "Y") << c.box;
    }
}

// In service mode the title gets a suffix and the window stays on top. Clicking OK emits Closed
// once and saves the dialog's position under FormConfig as Left 30 and Top 20.
TEST_F(ConfigDialog, ServiceModeCaptionAndThePositionKeptAtClose) {
    state_.ServiceMode = true;
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "Параметры (супервизор)");
    EXPECT_TRUE(dialog_->windowFlags() & Qt::WindowStaysOnTopHint);
    int closed = 0;
    QObject::connect(dialog_.data(), &zmt2::TfrmConfig::Closed, [&] { ++closed; });
    dialog_->move(30, 20);
    Find<QPushButton>("btnOK").click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ini_.GetString("FormConfig", "Left", ""), "30");
    EXPECT_EQ(ini_.GetString("FormConfig", "Top", ""), "20");
}

// The main window opens each dialog once and gets its command back when it closes.
TEST(DialogCommands, EachDialogGivesItsCommandBackWhenItCloses) {
    zmt2::testing::TestFolder folder;
    // Super=Y is written to the profile before the form is built, and the calibration menu item is
    // then expected to be visible.
    ProfileFile(folder.Path() / "ZMT2.ini").WriteString("Config", "Super", "Y");
    zmt2::LoggerState state;
    platform::VirtualClock clock;
    // The emulated line carries no devices.
    platform::onewire::EmulatedAdapterLibrary empty_line{
        std::make_shared<platform::onewire::EmulatedLine>()};
    zmt2::TfrmGauge form(state, empty_line, clock, folder.Path().string());
    zmt2::WireDialogCommands(
        form, state, {folder.Path() / "dev", folder.Path() / "sys", folder.Path() / "run", ""});

    auto* settings_button = form.findChild<QToolButton*>("SpeedButtonConfig");
    // While its dialog is open, the settings button stays disabled, and closing the dialog enables
    // it again. The calibration menu item below behaves the same way.
    settings_button->click();
    auto* settings = form.findChild<zmt2::TfrmConfig*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings_button->isEnabled());
    settings->close();
    EXPECT_TRUE(settings_button->isEnabled());

    auto* calibration_item = form.findChild<QAction*>("MenuCalibration");
    EXPECT_TRUE(calibration_item->isVisible());
    calibration_item->setEnabled(true);  // as for a DS1923 on the line
    calibration_item->trigger();
    auto* calibration = form.findChild<zmt2::TfrmCalibr*>();
    ASSERT_NE(calibration, nullptr);
    EXPECT_FALSE(calibration_item->isEnabled());
    calibration->close();
    EXPECT_TRUE(calibration_item->isEnabled());
    form.close();
}

}  // namespace
