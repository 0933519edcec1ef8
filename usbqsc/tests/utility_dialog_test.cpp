// The main window: caption, pages in their order, made when first shown, fixed size.
#include <QTabBar>
#include <QTabWidget>

#include "usbqsc/testing/page_driver.h"

namespace usbqsc::testing {
namespace {

// Checks four tabs in fixed order, each page's class checked by name. Only the first page exists
// after Open, and showing tab 2 makes that page alone.
TEST_F(UtilityTest, MainWindowAndItsPages) {
    // The port is added before Open, so the dialog's state reports ports present.
    AddPort(0, "COM3");
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "High-Speed USB Serial Port Properties");
    EXPECT_FALSE(dialog->windowIcon().isNull());
    QTabWidget* sheet = dialog->Sheet();
    ASSERT_EQ(sheet->count(), 4);
    const QStringList captions = {"Configuration", "Diagnostics", "Advanced Settings",
                                  "Global Settings"};
    const char* classes[] = {"usbqsc::CConfiguration", "usbqsc::CDiagnostics",
                             "usbqsc::CAdvancedPage", "usbqsc::CPortSettingPage"};
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_EQ(sheet->tabText(tab), captions[tab]);
        EXPECT_STREQ(dialog->Page(tab)->metaObject()->className(), classes[tab]);
        EXPECT_EQ(dialog->Page(tab)->Made(), tab == 0) << "made when first shown";
    }
    EXPECT_TRUE(dialog->State().PortsPresent);
    ShowTab(*dialog, 2);
    EXPECT_TRUE(dialog->Page(2)->Made());
    EXPECT_FALSE(dialog->Page(3)->Made());
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a fixed size";
    EXPECT_GT(dialog->width(), 300);
    // Opening and switching tabs leave no message queued.
    EXPECT_TRUE(messages_.Take().isEmpty());
}

// The dialog is shown first so isVisible tells whether reject closed it. While busy the tab bar is
// disabled and reject leaves the window open.
TEST_F(UtilityTest, WhileBusyTheWindowTakesNoInputAndStaysOpen) {
    auto dialog = Open();
    dialog->show();
    dialog->SetBusy(true);
    EXPECT_FALSE(dialog->Sheet()->tabBar()->isEnabled());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    dialog->SetBusy(false);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace usbqsc::testing
