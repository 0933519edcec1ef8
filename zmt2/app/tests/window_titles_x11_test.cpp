// What the X server shows in the title bars: each window's designed caption alone, the
// application title only on message boxes. Runs under a virtual X display (Xvfb) on Qt's
// xcb platform and reads the titles back with xprop. With ZMT2_WINDOW_SHOTS set to a
// folder, it also leaves a picture of every window of the walk there.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <cstdlib>

#include "test_folder.h"
#include "window_walk.h"
#include "zmt2/app/confirmation.h"

namespace {

// The title the window manager would show (_NET_WM_NAME), as the X server holds it.
QString ServerTitle(QWidget& window) {
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window.winId()), "_NET_WM_NAME"});
    if (!xprop.waitForFinished(10'000)) return "(xprop did not answer)";
    const QString answer = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch quoted =
        QRegularExpression(R"re(^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$)re").match(answer);
    if (!quoted.hasMatch()) return answer;
    // xprop escapes quotes and backslashes.
    return quoted.captured(1).replace(QRegularExpression(R"(\\(.))"), "\\1");
}

void Settle() {
    zmt2::testing::ServeEventsUntil([] { return false; }, 20);
}

void SaveShot(const std::string& sight, QWidget& window) {
    const char* folder = std::getenv("ZMT2_WINDOW_SHOTS");
    if (folder == nullptr) return;
    QString name = QString::fromStdString(sight) + "-" + window.objectName();
    name.replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_");
    window.grab().save(QDir(QString::fromUtf8(folder)).filePath(name + ".png"));
}

TEST(WindowTitles, TheServerShowsTheDesignedCaptionsAlone) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const zmt2::testing::TestFolder folder;
    zmt2::testing::WindowWalk walk(folder.Path());
    QStringList titles;
    walk.Run([&](const std::string& sight, const std::vector<QWidget*>& windows) {
        Settle();
        for (QWidget* window : windows) {
            ASSERT_NE(window, nullptr) << sight;
            SaveShot(sight, *window);
            EXPECT_EQ(ServerTitle(*window), window->windowTitle()) << sight;
            EXPECT_FALSE(window->windowTitle().contains("Терморегистратор ZMT-2")) << sight;
            titles << window->windowTitle();
        }
    });
    EXPECT_TRUE(titles.contains("Статистика"));
    EXPECT_TRUE(titles.contains("Калибровка"));
    EXPECT_TRUE(titles.contains("Параметры"));
    EXPECT_TRUE(titles.filter(QRegularExpression("^Термограф \\d+ \\(")).size() >= 2)
        << titles.join(" | ").toStdString();

    const auto box = zmt2::MakeQuestionBox(nullptr, "Начать новый процесс регистрации?", true);
    box->setWindowModality(Qt::NonModal);
    box->show();
    Settle();
    EXPECT_EQ(ServerTitle(*box), "Терморегистратор ZMT-2");
}

}  // namespace
