// zmt2-cli-plot: zmt2-cli with the chart windows' drawing linked in, which zmt2-cli runs
// for plot (see plot_handover.h). The charts are drawn on Qt's offscreen platform,
// whatever QT_QPA_PLATFORM says, so that no display is needed (cron, ssh).
#include <QApplication>
#include <filesystem>
#include <iostream>

#include "platform/clock/system_clock.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/charts/chart_picture.h"
#include "zmt2/cli/cli_program.h"

namespace {

// Scripts read stderr for the program's own messages: Qt's warnings about the session it
// runs in (no XDG_RUNTIME_DIR under cron, fonts) stay out of it; its errors do not.
void KeepQtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << "zmt2-cli: Qt: " << message.toStdString() << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(KeepQtErrorsOnly);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    char program[] = "zmt2-cli";
    char option[] = "-platform";
    char platform[] = "offscreen";
    char* qt_argv[] = {program, option, platform, nullptr};
    int qt_argc = 3;
    const QApplication application(qt_argc, qt_argv);
    return zmt2::cli::RunCli(
        arguments, {std::cout, std::cerr, platform::SystemClock::Instance(),
                    platform::onewire::MakeAdapterLibrary, std::filesystem::current_path(),
                    zmt2::charts::DrawChartPicture});
}
