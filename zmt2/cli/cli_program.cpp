/*
 * Runs zmt2-cli end to end. It parses the arguments and answers help or version, then hands plot
 * on when there is no chart drawer. Otherwise it loads ZMT2.ini into a fresh LoggerState, builds
 * the adapter library and dispatches the command. RunCli catches every failure and turns it into
 * an exit status and a line on the error stream. When "--json" appears among the arguments, it
 * also writes a JSON error object to the output.
 */
#include "zmt2/cli/cli_program.h"

#include <algorithm>
#include <exception>

#include "platform/onewire/models/state/state_codec.h"
#include "platform/profile/profile_file.h"
#include "zmt2/app/build_info.h"
#include "zmt2/cli/cli_commands.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/json_text.h"
#include "zmt2/cli/plot_handover.h"
#include "zmt2/settings/profile_values.h"
#include "zmt2/settings/startup_settings.h"

namespace zmt2::cli {
namespace {

void RunAction(const CommandContext& context) {
    switch (context.Arguments.Action) {
        case Command::Status:
            return RunStatus(context);
        case Command::Measure:
            return RunMeasure(context);
        case Command::Download:
            return RunDownload(context);
        case Command::Start:
            return RunStart(context);
        case Command::Stop:
            return RunStop(context);
        case Command::SetClock:
            return RunSetClock(context);
        case Command::Plot:
            return RunPlot(context);
    }
}

// The adapter type and port come from ZMT2.ini; the temperature correction of a
// family-0x21 logger lives in the logger's memory, where the worker reads it.
void RunCommand(const CliArguments& arguments, const CliEnvironment& environment) {
    // A relative --ini path is used as given, not joined to CurrentDirectory.
    const std::filesystem::path ini_path =
        arguments.Ini.empty() ? environment.CurrentDirectory / "ZMT2.ini" : arguments.Ini;
    const platform::profile::ProfileFile ini(ini_path);
    auto state = std::make_unique<LoggerState>();
    state->IniPath = ini_path.string();
    LoadStartupSettings(ini, *state);

    platform::onewire::LibraryOptions options = arguments.Library;
    // The library runs on the environment's clock, the same one the commands receive in their
    // context.
    options.clock = &environment.Clock;
    std::unique_ptr<platform::onewire::AdapterLibrary> library;
    try {
        library = environment.MakeLibrary(options);
    } catch (const platform::onewire::models::StateFileWriteError& error) {
        throw CliError(ExitStatus::Output, error.what());
    } catch (const std::exception& error) {
        throw CliError(ExitStatus::Adapter, std::string("adapter: ") + error.what());
    }

    const CommandContext context{
        arguments, *state,          *library,        environment.Clock,
        ini,       environment.Out, environment.Err, environment.DrawChart};
    RunAction(context);
    // An emulated logger that could not save its state has lost what the command did.
    const std::string notice = library->LastNotice();
    if (!options.emulate.empty() && !notice.empty()) throw CliError(ExitStatus::Output, notice);
}

// Also when the command line could not be parsed.
bool WantsJson(const std::vector<std::string>& arguments) {
    // Scans the raw arguments, so an error thrown by the parser still gets a JSON answer; a
    // "--json" that served as another option's value counts too.
    return std::find(arguments.begin(), arguments.end(), "--json") != arguments.end();
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
    ExitStatus status = ExitStatus::Ok;
    std::string message;
    try {
        const CliArguments parsed = ParseCliArguments(arguments);
        if (parsed.ShowHelp) {
            environment.Out << kHelp;
            return 0;
        }
        if (parsed.ShowVersion) {
            environment.Out << "zmt2-cli " << build::kFileVersion << '\n';
            return 0;
        }
        // zmt2-cli has no drawer, so plot goes through HandOverPlot before any settings or adapter
        // are touched.
        if (parsed.Action == Command::Plot && !environment.DrawChart) HandOverPlot(arguments);
        RunCommand(parsed, environment);
        return 0;
    } catch (const CliError& error) {
        status = error.Status();
        message = error.what();
    } catch (const std::exception& error) {
        // Any other exception is reported as Internal, with its own message.
        status = ExitStatus::Internal;
        message = error.what();
    }
    environment.Err << "zmt2-cli: " << message << '\n';
    if (WantsJson(arguments)) {
        environment.Out
            << JsonObject().Add("error", ExitStatusName(status)).Add("message", message).Text()
            << '\n';
    }
    return static_cast<int>(status);
}

}  // namespace zmt2::cli
