// ZMT2: the desktop program for ZMT-2 temperature and humidity loggers.
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock/system_clock.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/app/application.h"
#include "zmt2/app/build_info.h"
#include "zmt2/app/dialog_commands.h"
#include "zmt2/app/display_check.h"
#include "zmt2/app/form_controls.h"
#include "zmt2/app/gauge_command_handlers.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/app/qt_translations.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/settings/command_line.h"

int main(int argc, char** argv) {
    // As the user typed it: "zmt2" when installed, "ZMT2" in the build tree.
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "zmt2").filename();
    zmt2::CommandLine command_line;
    try {
        command_line = zmt2::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "ZMT2: %s\nTry '%s --help' for more information.\n", error.what(),
                     program.c_str());
        return 2;
    }
    if (command_line.ShowHelp) {
        std::printf("Usage: %s [OPTION]...\n%s", program.c_str(), zmt2::kHelp);
        return 0;
    }
    if (command_line.ShowVersion) {
        std::printf("ZMT2 %s\n", zmt2::build::kFileVersion);
        return 0;
    }
    if (const std::string message = zmt2::MissingDisplayMessage(); !message.empty()) {
        std::fputs(message.c_str(), stderr);
        return 1;
    }

    int qt_argc = 1;  // the options are ours; Qt takes its settings from the environment
    zmt2::Application application(qt_argc, argv);
    // Desktops match the windows to the menu entry zmt2.desktop by this name.
    zmt2::Application::setDesktopFileName(QStringLiteral("zmt2"));
    if (!zmt2::LoadQtTranslations(application)) {
        std::fputs(
            "ZMT2: Qt's Russian translations are missing (qt6-translations-l10n); "
            "Qt's own dialogs speak English.\n",
            stderr);
    }
    // Every window and message box of the program is laid out for this font.
    zmt2::Application::setFont(zmt2::ProgramFont());

    std::unique_ptr<platform::onewire::AdapterLibrary> library;
    try {
        library = platform::onewire::MakeAdapterLibrary(command_line.Library);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ZMT2: %s\n", error.what());
        QMessageBox::critical(nullptr, QString::fromUtf8(zmt2::kApplicationTitle),
                              QString::fromUtf8(error.what()));
        return 1;
    }

    zmt2::LoggerState& state = zmt2::GlobalLoggerState();
    platform::Clock& clock = platform::SystemClock::Instance();
    zmt2::TfrmGauge form(state, *library, clock, std::filesystem::current_path().string());
    new zmt2::GaugeCommandHandlers(
        form, state, clock,
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    zmt2::WireDialogCommands(form, state);
    return application.exec();
}
