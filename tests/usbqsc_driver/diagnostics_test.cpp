// The Diagnostics page on the driver: loopback tests through the driver's control codes on a
// simulated chip, in virtual time, with the window served while a test runs; and the debug
// level reaching the driver.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "tests/usbqsc_driver/driver_fixture.h"
#include "usbqsc/pages/diagnostics_page.h"

namespace usbqsc::testing {
namespace {

// Fixture: a utility dialog on the driver machine, opened on the tab at index 1, which these tests
// drive as the Diagnostics page.
class DiagnosticsOnDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_ = machine_.OpenUtility();
        page_ = ShowTab(1);
    }
    // The dialog is destroyed before the driver is unloaded; Shutdown's report of what was left
    // behind must be empty.
    void TearDown() override {
        dialog_.reset();
        EXPECT_EQ(machine_.Shutdown(), "");
    }
    QWidget* ShowTab(int tab) {
        dialog_->Sheet()->setCurrentIndex(tab);
        return dialog_->Page(tab);
    }
    QString Text(int id) { return Find<QLabel>(page_, id)->text(); }
    void Press(int id) { Find<QAbstractButton>(page_, id)->click(); }
    std::uint8_t Mcr() { return machine_.chip->PeekUart(1).mcr; }

    UtilityOnDriver machine_;
    MessageLog messages_;
    std::unique_ptr<CUtilityDialog> dialog_;
    QWidget* page_ = nullptr;
};

TEST_F(DiagnosticsOnDriverTest, InternalLoopbackPassesWhileTheWindowIsServed) {
    ASSERT_EQ(dialog_->State().SelectedPortName, "COM1");
    bool served = false;
    // A zero-delay timer fires only when the event loop runs, so it firing while Press(1000) has
    // not yet returned shows the page serves events during the test. Inside it, the start button,
    // the level choice and the tabs must be disabled, and reject() must not close the dialog.
    QTimer::singleShot(0, page_, [&] {
        served = true;
        EXPECT_EQ(Text(1001), "TESTING...");
        EXPECT_FALSE(Find<QPushButton>(page_, 1000)->isEnabled());
        EXPECT_FALSE(Find<QRadioButton>(page_, 1004)->isEnabled());
        EXPECT_FALSE(dialog_->Sheet()->tabBar()->isEnabled());
        dialog_->reject();  // refused while the test runs
    });
    dialog_->show();
    Press(1000);
    EXPECT_TRUE(served) << "window events were served during the test";
    EXPECT_EQ(Text(1001), "PASS");
    EXPECT_EQ(Text(1002), "Comparison same, Test passed!");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_TRUE(Find<QPushButton>(page_, 1000)->isEnabled());
    EXPECT_TRUE(dialog_->Sheet()->tabBar()->isEnabled());
    EXPECT_EQ(Mcr() & 0x10, 0x10) << "the loopback bit is left set";
    EXPECT_TRUE(messages_.Take().isEmpty());
}

TEST_F(DiagnosticsOnDriverTest, ExternalLoopbackNeedsTheLoopbackPlug) {
    Press(1000);  // loopback bit set: the external test clears it
    // With the plug attached the external test passes and clears the bit that the internal test
    // left set.
    ASSERT_TRUE(machine_.chip->AttachLoopbackPlug(1));
    Press(1008);
    EXPECT_EQ(messages_.Take(), QStringList{"Please make sure the loopback device is connected!"});
    EXPECT_EQ(Text(1009), "PASS");
    EXPECT_EQ(Mcr() & 0x10, 0);

    // With the far end detached the comparison fails; the time is measured on the virtual clock,
    // bounded below by the three attempts and above by 34000 ms.
    ASSERT_TRUE(machine_.chip->DetachFarEnd(1));
    const std::int64_t start = machine_.clock.TickMs();
    Press(1008);
    EXPECT_EQ(Text(1009), "FAIL");
    EXPECT_EQ(Text(1002), "Comparison Different, Test Failed!");
    const std::int64_t spent = machine_.clock.TickMs() - start;
    EXPECT_GE(spent, 3 * 1140) << "three attempts, each waiting out its read";
    EXPECT_LT(spent, 34000);
}

TEST_F(DiagnosticsOnDriverTest, TestIsCancelledWhenThePortIsOpenElsewhere) {
    // COM1 is held through the machine's port manager, so the page cannot open it and cancels the
    // test, showing kNotConnected.
    auto held = machine_.machine->Ports().Open("COM1");
    ASSERT_NE(held, nullptr);
    Press(1000);
    EXPECT_EQ(Text(1001), "TEST CANCELLED");
    EXPECT_EQ(Text(1002), kNotConnected);
}

TEST_F(DiagnosticsOnDriverTest, DebugLevelReachesTheDriverAtTheNextPortOpen) {
    platform::wdm::DebugSink& output = machine_.machine->Kernel().Debug();
    platform::commapi::CommApi& comm = *machine_.driver->Comm();
    // The debug output is cleared before each open, so Contains sees only what that one open
    // wrote.
    auto open_and_close = [&] {
        output.Clear();
        auto port = comm.CreateFile("COM2");
        ASSERT_NE(port, platform::commapi::INVALID_HANDLE_VALUE);
        comm.CloseHandle(port);
    };
    open_and_close();
    EXPECT_FALSE(output.Contains("Opening instance #")) << "level 0: no output";
    // A level picked on the page takes effect at the driver's next port open, so each press is
    // followed by a fresh open; at "Error" the open's trace line is not printed.
    Press(1004);  // "Trace"
    open_and_close();
    EXPECT_TRUE(output.Contains("Opening instance #"));
    Press(1006);  // "Error"
    open_and_close();
    EXPECT_FALSE(output.Contains("Opening instance #"));
}

}  // namespace
}  // namespace usbqsc::testing
