// The about box: what it tells from the build's version information and contacts.
#include "zmt2/app/about_box.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>

#include "zmt2/testing/qt_test_environment.h"

namespace {

using zmt2::AboutContents;
using zmt2::TAboutBox;

// Expects a QLabel child with exactly this object name; the result of findChild is used without a
// null check, so every name passed in these tests has to exist in the box.
QString LabelText(const TAboutBox& box, const char* name) {
    return box.findChild<QLabel*>(name)->text();
}

// Uses isHidden rather than isVisible, so the answer depends only on the label's own hidden flag
// and not on whether the box has been shown on screen.
bool Shown(const TAboutBox& box, const char* name) {
    return !box.findChild<QLabel*>(name)->isHidden();
}

// Each build date string becomes the Russian suffix placed after the version number. The double
// space in "Mar  5 2026" still parses. Strings with too few or too many parts give an empty
// suffix.
TEST(AboutBox, BuildDateInRussian) {
    const struct {
        const char* build_date;
        const char* text;
    } cases[] = {
        {"Feb 16 2017", " от 16 февраля 2017 г."},
        {"Mar  5 2026", " от 5 марта 2026 г."},
        {"Dec 31 2030", " от 31 декабря 2030 г."},
        {"Xyz 1 2020", " от 1 января 2020 г."},  // an unknown month reads as January
        {"Feb 16", ""},
        {"Feb 16 2017 extra", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::BuildDateText(c.build_date), c.text) << c.build_date;
    }
}

TEST(AboutBox, NameVersionAndDateFromTheBuild) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Терморегистратор ZMT-2"));
    AboutContents contents;
    contents.Version = zmt2::VersionInfo{"ZMT2", "2.0.0", "Свободная программа"};
    contents.BuildDate = "Feb 16 2017";
    for (const bool service_mode : {false, true}) {
        TAboutBox box(contents, service_mode);
        EXPECT_EQ(box.windowTitle(),
                  service_mode ? "О программе ZMT2 (супервизор)" : "О программе ZMT2");
        EXPECT_EQ(LabelText(box, "ProductName"), "Терморегистратор ZMT-2");
        EXPECT_EQ(LabelText(box, "Version"), "Версия 2.0.0 от 16 февраля 2017 г.");
        EXPECT_EQ(LabelText(box, "Copyright"), "Свободная программа");
        EXPECT_EQ(box.size(), QSize(304, 269));
    }

    // Without version information the design texts stay.
    contents.Version.reset();
    TAboutBox plain(contents, true);
    EXPECT_EQ(plain.windowTitle(), "О программе...");
    EXPECT_EQ(LabelText(plain, "Version"), "Версия");
}

// With no contacts, each contact row is hidden. Once contacts are given, an empty entry hides only
// its own row, while the other rows are shown with formatted values.
TEST(AboutBox, ContactRowsOnlyForTheContactsTheBuildNames) {
    AboutContents contents;
    contents.Version = zmt2::VersionInfo{"ZMT2", "2.0.0", ""};
    TAboutBox none(contents, false);
    for (const char* row :
         {"LabelPhone", "LabelWebSite", "LabelGeneralEmail", "LabelSupportEmail"}) {
        EXPECT_FALSE(Shown(none, row)) << row;
    }

    // The entries are read in this order: phone, web site, general e-mail, support e-mail. The
    // label checks below match them up in that order.
    contents.Contacts = {"+7 000 000-00-00", "example.org", "", "help@example.org"};
    TAboutBox some(contents, false);
    EXPECT_EQ(LabelText(some, "LabelPhone"), "тел./факс.:");
    EXPECT_EQ(LabelText(some, "LabelPhoneValue"), "+7 000 000-00-00 (многоканальный)");
    EXPECT_TRUE(Shown(some, "LabelWebSite"));
    EXPECT_FALSE(Shown(some, "LabelGeneralEmail"));
    EXPECT_TRUE(Shown(some, "LabelSupportEmail"));
    EXPECT_TRUE(LabelText(some, "LabelSupportEmailValue")
                    .contains("href=\"mailto:help@example.org?Subject=ZMT-2\""));
    // The bare host name is shown as a link with an http scheme put in front of it.
    EXPECT_TRUE(LabelText(some, "LabelWebSiteValue").contains("href=\"http://example.org\""));
    EXPECT_EQ(some.findChild<QLabel*>("LabelSupportEmailValue")->toolTip(), "Написать письмо");
}

}  // namespace
