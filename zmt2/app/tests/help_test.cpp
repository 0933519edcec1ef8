// The help: its pages link only to pages and sections that exist, every window's topic is
// one of them, and F1 and the help commands open the viewer at the topic of the window
// or tab where they were used.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/emulated/emulated_adapter_library.h"
#include "test_folder.h"
#include "zmt2/app/about_box.h"
#include "zmt2/app/config_form.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/help_desk.h"
#include "zmt2/app/help_topics.h"
#include "zmt2/app/help_window.h"
#include "zmt2/calibration/calibr_form.h"
#include "zmt2/testing/qt_test_environment.h"

namespace {

// Folder of the help pages, passed in at build time through ZMT2_HELP_FOLDER.
const QString kHelp = QStringLiteral(ZMT2_HELP_FOLDER);

// Returns the whole page as UTF-8 text, or an empty string when the file cannot be opened; callers
// treat empty text as missing, so an empty page file also counts as missing.
QString Page(const QString& name) {
    QFile file(kHelp + "/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// "" when `topic` ("page.html#anchor") names a page and a section that exist, else why not.
std::string Missing(const QString& topic) {
    // For "data.html#x" the page is "data.html" and the anchor "x"; a topic without '#' gets an
    // empty anchor, and then only the page is checked.
    const QString page = topic.section('#', 0, 0);
    const QString anchor = topic.section('#', 1);
    const QString text = Page(page);
    if (text.isEmpty()) return "no page " + page.toStdString();
    // A section counts as present when the page text contains name="anchor" anywhere: a plain text
    // match, not an HTML parse.
    if (!anchor.isEmpty() && !text.contains("name=\"" + anchor + "\"")) {
        return "no section " + topic.toStdString();
    }
    return {};
}

TEST(HelpPages, EveryLinkAndEveryTopicLeadsToAPageAndSectionThatExist) {
    const QStringList pages = QDir(kHelp).entryList({"*.html"});
    // Requiring at least twelve pages keeps an empty or wrong folder from passing without checking
    // anything.
    ASSERT_GE(pages.size(), 12);
    // Captures each href value; globalMatch walks every link on the page, not just the first.
    const QRegularExpression link(R"re(href="([^"]*)")re");
    for (const QString& page : pages) {
        const QString text = Page(page);
        EXPECT_TRUE(text.contains("<meta charset=\"utf-8\">")) << page.toStdString();
        for (const auto& match : link.globalMatch(text)) {
            QString target = match.captured(1);
            if (target.contains(':')) continue;  // outside the help
            // A bare "#anchor" refers to the current page, so the page name is prefixed before the
            // lookup.
            if (target.startsWith('#')) target = page + target;
            EXPECT_EQ(Missing(target), "") << "in " << page.toStdString();
        }
        // Each page is reachable from the contents.
        if (page != zmt2::kHelpContents) {
            // The contents page must link to every other page by its file name.
            EXPECT_TRUE(Page(zmt2::kHelpContents).contains("href=\"" + page + "\""))
                << page.toStdString();
        }
    }
    // Each listed help context must map to an existing page other than the contents, while an
    // unknown context such as 99 falls back to the contents page.
    for (const int context : {2, 6, 8, 10, 11}) {
        const QString topic = zmt2::HelpTopicOfContext(context);
        EXPECT_NE(topic, zmt2::kHelpContents) << context;
        EXPECT_EQ(Missing(topic), "") << context;
    }
    EXPECT_EQ(zmt2::HelpTopicOfContext(99), zmt2::kHelpContents);
}

class HelpCommands : public ::testing::Test {
protected:
    void Start(bool with_help) {
        // With help, the help folder is linked into the working folder as Help; without it, the
        // working folder holds no help at all.
        if (with_help)
            std::filesystem::create_directory_symlink(ZMT2_HELP_FOLDER, folder_.Path() / "Help");
        form_ = std::make_unique<zmt2::TfrmGauge>(state_, line_, clock_, folder_.Path().string());
    }
    // The topic shown after `act`; empty when no help opened.
    QString TopicAfter(const std::function<void()>& act) {
        // Deletes any viewer left over from an earlier command, so a visible window afterwards can
        // only have come from act.
        if (form_->Help().Window() != nullptr) delete form_->Help().Window();
        act();
        const zmt2::HelpWindow* window = form_->Help().Window();
        // A window that exists but is hidden counts as no help opened.
        return window != nullptr && window->isVisible() ? window->Topic() : QString();
    }
    template <typename T>
    T& Find(const QWidget& parent, const char* name) {
        T* found = parent.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    zmt2::testing::TestFolder folder_;
    platform::VirtualClock clock_;
    platform::onewire::EmulatedAdapterLibrary line_{
        std::make_shared<platform::onewire::EmulatedLine>()};
    zmt2::LoggerState state_;
    std::unique_ptr<zmt2::TfrmGauge> form_;
};

TEST_F(HelpCommands, OpenAtTheTopicOfTheWindowOrTabWhereAsked) {
    Start(true);
    ASSERT_TRUE(form_->Help().Available());
    auto& pages = Find<QTabWidget>(*form_, "PageControl");
    // f1 wraps a widget in an action that presses F1 on it, so the topic follows the widget that
    // received the key.
    const auto f1 = [](QWidget& widget) {
        return [&widget] { QTest::keyClick(&widget, Qt::Key_F1); };
    };

    EXPECT_EQ(TopicAfter(f1(Find<QPushButton>(*form_, "ButtonMeasure"))), "status.html");
    EXPECT_EQ(TopicAfter(f1(Find<QPushButton>(*form_, "ButtonMain"))), "main.html");
    // Index 1 is the data tab and 2 the start/stop tab; the help button and the help menu command
    // follow the current tab.
    pages.setCurrentIndex(1);
    EXPECT_EQ(TopicAfter([&] { Find<QToolButton>(*form_, "SpeedButtonHelp").click(); }),
              "data.html");
    pages.setCurrentIndex(2);
    EXPECT_EQ(TopicAfter([&] { Find<QAction>(*form_, "MenuHelpHlp").trigger(); }),
              "startstop.html");
    // The contents command opens index.html whichever tab is current.
    EXPECT_EQ(TopicAfter([&] { Find<QAction>(*form_, "MenuHelpChm").trigger(); }), "index.html");

    zmt2::TAboutBox about(zmt2::BuiltInAboutContents(), false, form_.get());
    EXPECT_EQ(TopicAfter(f1(about)), "about.html");
    zmt2::TfrmCalibr calibration(state_, form_->Ini());
    EXPECT_EQ(TopicAfter(f1(Find<QPushButton>(calibration, "btnWrite"))), "calibration.html");
    // Port discovery runs over empty folders inside the test folder, so the settings window finds
    // no ports.
    zmt2::TfrmConfig settings(
        state_, form_->Ini(),
        platform::ports::PortDiscovery(
            {folder_.Path() / "dev", folder_.Path() / "sys", folder_.Path() / "run", ""}));
    EXPECT_EQ(TopicAfter(f1(settings)), "settings.html");

    // The viewer follows its links and goes back.
    zmt2::HelpWindow* window = form_->Help().Window();
    // Going back after following a topic returns to the previous one, settings.html from the F1
    // press above.
    window->ShowTopic("export.html#print");
    EXPECT_EQ(window->windowTitle(), "Справка: Сохранение, открытие, копирование и печать");
    Find<QPushButton>(*window, "ButtonBack").click();
    EXPECT_EQ(window->Topic(), "settings.html");
}

TEST_F(HelpCommands, WithoutTheHelpFolderNothingOpens) {
    Start(false);
    EXPECT_FALSE(form_->Help().Available());
    // When help is unavailable, neither the help button nor F1 shows a viewer.
    EXPECT_EQ(TopicAfter([&] { Find<QToolButton>(*form_, "SpeedButtonHelp").click(); }), "");
    EXPECT_EQ(TopicAfter([&] { QTest::keyClick(form_.get(), Qt::Key_F1); }), "");
}

TEST(HelpFolder, TheFirstFolderWithTheContentsPage) {
    // The first candidate that holds the contents page wins, returned as an absolute path, with
    // missing folders skipped; if no candidate qualifies, the result is an empty string.
    EXPECT_EQ(zmt2::FindHelpFolder({"/no/such/folder", kHelp, "/"}),
              QFileInfo(kHelp).absoluteFilePath());
    EXPECT_EQ(zmt2::FindHelpFolder({"/no/such/folder", "/"}), "");
}

}  // namespace
