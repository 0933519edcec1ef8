// The Diagnostics page on a registry file: the debug level, the debug monitor, and the
// loopback tests when the port cannot be opened.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "usbqsc/pages/diagnostics_page.h"
#include "usbqsc/rules/registry_layout.h"
#include "usbqsc/testing/page_driver.h"

namespace usbqsc::testing {
namespace {

using platform::registry::Value;

// The enumerator key must exist before the page opens, because keys are never made and DebugLevel
// lives there.
class DiagnosticsPageTest : public UtilityTest {
protected:
    void SetUp() override {
        AddPort(0, "COM3");
        file_.Store().CreateKey(kEnumeratorKey);
    }
    QWidget* Show(platform::registry::RegistryStore* store = nullptr) {
        dialog_ = Open(store);
        return ShowTab(*dialog_, 1);
    }
    template <typename Control = QRadioButton>
    Control* Get(int id) { return Find<Control>(dialog_->Page(1), id); }
    // The IDs of the checked radios of "Debug Level".
    std::vector<int> Checked() {
        std::vector<int> checked;
        for (int id : {1004, 1005, 1006, 1007}) {
            if (Get(id)->isChecked()) checked.push_back(id);
        }
        return checked;
    }
    QString Status() { return Get<QLabel>(1002)->text(); }

    std::unique_ptr<CUtilityDialog> dialog_;
};

TEST_F(DiagnosticsPageTest, DebugLevelIsShownAndSet) {
    Show();
    // DebugLevel was missing, so 0 is written back and radio 1007 is checked.
    EXPECT_EQ(Dword(kEnumeratorKey, "DebugLevel"), 0u) << "missing: 0 written";
    EXPECT_EQ(Checked(), std::vector<int>{1007});
    // Each radio writes its level as soon as it is clicked: 1004 writes 3, 1005 writes 1, 1006
    // writes 2 and 1007 writes 0.
    const std::pair<int, std::uint32_t> radios[] = {{1004, 3}, {1005, 1}, {1006, 2}, {1007, 0}};
    for (const auto& [id, level] : radios) {
        Get(id)->click();
        EXPECT_EQ(Dword(kEnumeratorKey, "DebugLevel"), level) << id;
    }
    EXPECT_EQ(Get<QLabel>(1001)->text(), "TEST RESULT");
    EXPECT_TRUE(messages_.Take().isEmpty());
    EXPECT_EQ(Status(), "");
}

TEST_F(DiagnosticsPageTest, AStoredLevelOutOfRangeAsksForOne) {
    file_.Store().SetValue(kEnumeratorKey, "DebugLevel", Value(std::uint32_t{5}));
    Show();
    // A stored 5 is outside 0 to 3, so a message asks for a level and no radio is checked.
    EXPECT_EQ(messages_.Take(), QStringList{"Select Debug Level"});
    EXPECT_TRUE(Checked().empty());
    ShowTab(*dialog_, 0);
    ShowTab(*dialog_, 1);
    // Showing the page again does not reread the level, so no second message appears.
    EXPECT_TRUE(messages_.Take().isEmpty()) << "read once, when first shown";
}

TEST_F(DiagnosticsPageTest, RegistryThatCannotBeWrittenShowsNone) {
    WriteRefusingStore refusing(file_.Store());
    Show(&refusing);
    EXPECT_EQ(Status(), kRegistryCorrupted);
    // The write-back fails and the status reports it. Radio 1007 is still checked for the default
    // 0, but no value is stored.
    EXPECT_EQ(Checked(), std::vector<int>{1007});
    EXPECT_FALSE(Has(kEnumeratorKey, "DebugLevel"));
}

TEST_F(DiagnosticsPageTest, LoopbackTestsAreCancelledWhenThePortCannotBeOpened) {
    Show();
    Get<QPushButton>(1000)->click();
    // The first loopback test cancels silently, with the reason in the status text. The second one
    // also asks, in a message box, for the loopback device first.
    EXPECT_EQ(Get<QLabel>(1001)->text(), "TEST CANCELLED");
    EXPECT_EQ(Status(), kNotConnected);
    EXPECT_TRUE(messages_.Take().isEmpty());
    Get<QPushButton>(1008)->click();
    EXPECT_EQ(messages_.Take(), QStringList{"Please make sure the loopback device is connected!"});
    EXPECT_EQ(Get<QLabel>(1009)->text(), "TEST CANCELLED");
}

TEST_F(DiagnosticsPageTest, LogDebugEventsStartsTheMonitorWhenChecked) {
    Show();
    auto* box = Get<QCheckBox>(1003);
    // Each check of the box calls the fixture's monitor starter, counted in monitor_starts_; an
    // uncheck does not call it.
    box->click();
    EXPECT_EQ(monitor_starts_, 1);
    box->click();  // unchecked: nothing
    EXPECT_EQ(monitor_starts_, 1);
    monitor_fails_ = true;
    box->click();
    EXPECT_EQ(monitor_starts_, 2);
    // A failed start puts its reason after a fixed prefix in the status text.
    EXPECT_EQ(Status(), "The debug monitor could not be started: usbqsd-monitor was not found");
}

TEST_F(DiagnosticsPageTest, WithoutADriverNothingIsDone) {
    // The driver is replaced before Show, so the dialog is built on an unreachable driver.
    driver_ = RegistryOnlyDriver(false);
    Show();
    EXPECT_EQ(Status(), kNotConnected);
    EXPECT_TRUE(Checked().empty());
    Get(1004)->click();
    // Clicking level 3's radio leaves the stored level at 0.
    EXPECT_EQ(Dword(kEnumeratorKey, "DebugLevel"), 0u);
    Get<QCheckBox>(1003)->click();
    EXPECT_EQ(monitor_starts_, 0);
    Get<QPushButton>(1000)->click();
    EXPECT_EQ(Get<QLabel>(1001)->text(), "TEST CANCELLED");
}

}  // namespace
}  // namespace usbqsc::testing
