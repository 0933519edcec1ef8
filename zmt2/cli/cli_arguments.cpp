/*
 * Parses zmt2-cli's arguments into CliArguments, throwing a BadArgument CliError at the first
 * problem. Before the command, only the program's options are taken, and the first argument that
 * is not one of them must be the command word. After it, the command's table merged with the
 * program's is taken, with no stopping. Program options found there join the earlier ones, and a
 * repeat is refused. The emulator and speed options are rebuilt as text for the program's own
 * command-line parser; command-specific checks run last.
 */
#include "zmt2/cli/cli_arguments.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>

#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/text_format.h"
#include "zmt2/settings/command_line.h"

namespace zmt2::cli {
namespace {

// Never returns, so callers need no value after it, and every refusal in this file ends with
// BadArgument.
[[noreturn]] void Bad(const std::string& message) {
    throw CliError(ExitStatus::BadArgument, message);
}

bool IsOption(std::string_view argument) {
    // Needs something after the two dashes, so "--" alone and single-dash words are not options.
    return argument.size() > 2 && argument.substr(0, 2) == "--";
}

// The options of one part of the command line: name -> whether it takes a value.
using OptionTable = std::map<std::string, bool, std::less<>>;

// Takes "--name=value", "--name value" and "--flag" from `arguments`, from `i` on, into
// `values` (flags get an empty value). An argument that is not an option of `table` ends
// the options when `stop_at_unknown` (its index is returned), else it is refused.
std::size_t TakeOptions(const std::vector<std::string>& arguments, std::size_t i,
                        const OptionTable& table, std::map<std::string, std::string>& values,
                        bool stop_at_unknown) {
    for (; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!IsOption(argument)) {
            if (stop_at_unknown) return i;
            Bad("unexpected argument \"" + std::string(argument) + "\"");
        }
        const auto equals = argument.find('=');
        // Without "=", equals is npos and substr keeps the whole argument as the name.
        const std::string name(argument.substr(0, equals));
        const auto found = table.find(name);
        if (found == table.end()) {
            if (stop_at_unknown) return i;
            Bad("unknown option \"" + std::string(argument) + "\"");
        }
        // This only catches a repeat within one call; repeats split across the two calls are
        // caught in ParseCliArguments.
        if (values.contains(name)) Bad(name + " is given twice");
        if (!found->second) {
            if (equals != std::string_view::npos) Bad(name + " takes no value");
            values[name] = "";
        } else if (equals != std::string_view::npos) {
            values[name] = std::string(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument becomes the value whatever it looks like, so "--out --json" names
            // a file called "--json".
            values[name] = arguments[++i];
        } else {
            Bad(name + " needs a value");
        }
    }
    // When the list runs out, the result is arguments.size(), which the caller reads as no
    // command.
    return i;
}

int ParseWhole(const std::string& name, const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a leading minus but no plus or blanks, and reports values beyond int as an
    // error. The end check refuses trailing text such as "5x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        Bad(name + " needs a whole number, not \"" + text + "\"");
    }
    return value;
}

// "YYYY-MM-DD HH:MM" (a "T" may stand for the blank), a date of the calendar.
StartAt ParseStartAt(const std::string& text) {
    StartAt at;
    char separator = 0;
    int consumed = 0;
    // %n records how far the scan got, so trailing text can be refused, and it adds nothing to the
    // count of six. The %2d fields also accept one digit, so "2024-1-5 9:05" passes.
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &at.Year, &at.Month,
                                   &at.Day, &separator, &at.Hour, &at.Minute, &consumed);
    // EncodeDate is asked only after a full match, and its none marks a date off the calendar.
    const bool valid_date = fields == 6 && EncodeDate(at.Year, at.Month, at.Day).has_value();
    if (fields != 6 || consumed != static_cast<int>(text.size()) ||
        (separator != ' ' && separator != 'T') || !valid_date || at.Hour < 0 || at.Hour > 23 ||
        at.Minute < 0 || at.Minute > 59) {
        Bad("--at needs a local date and time as 'YYYY-MM-DD HH:MM', not \"" + text + "\"");
    }
    return at;
}

Command ParseCommand(std::string_view word) {
    static const std::map<std::string_view, Command> kCommands{
        {"status", Command::Status},     {"measure", Command::Measure},
        {"download", Command::Download}, {"start", Command::Start},
        {"stop", Command::Stop},         {"set-clock", Command::SetClock},
        {"plot", Command::Plot}};
    // Command words match exactly, case included.
    const auto found = kCommands.find(word);
    if (found == kCommands.end()) Bad("unknown command \"" + std::string(word) + "\"");
    return found->second;
}

// Commands not named in the switch get the empty table, so only the program's options may follow
// them.
const OptionTable& CommandOptions(Command command) {
    static const OptionTable kNone;
    static const OptionTable kDownload{
        {"--out", true}, {"--file", true}, {"--events", false}, {"--histogram", false}};
    static const OptionTable kPlot{{"--out", true},
                                   {"--file", true},
                                   {"--width", true},
                                   {"--height", true},
                                   {"--histogram", false}};
    static const OptionTable kStart{
        {"--period", true},        {"--delay", true},    {"--at", true},
        {"--low", true},           {"--high", true},     {"--rollover", false},
        {"--no-set-clock", false}, {"--discard", false}, {"--save", true}};
    switch (command) {
        case Command::Download:
            return kDownload;
        case Command::Start:
            return kStart;
        case Command::Plot:
            return kPlot;
        default:
            return kNone;
    }
}

// Makes only the checks that need no logger: the period's 1 to 255, a non-negative delay, the
// exclusive pairs --delay/--at and --discard/--save, and the extension of --save. --low and --high
// are taken as given.
StartArguments ParseStart(const std::map<std::string, std::string>& values) {
    StartArguments start;
    // A pointer into values, or null when the option is absent, so presence and text come from one
    // lookup.
    const auto value = [&](const std::string& name) -> const std::string* {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : &found->second;
    };
    if (!value("--period")) Bad("start needs --period MIN");
    start.Period = ParseWhole("--period", *value("--period"));
    if (start.Period < 1 || start.Period > 255) Bad("--period must be 1 to 255 minutes");
    if (value("--delay") && value("--at")) Bad("give either --delay or --at, not both");
    if (value("--delay")) {
        start.Delay = ParseWhole("--delay", *value("--delay"));
        if (*start.Delay < 0) Bad("--delay must not be negative");
    }
    if (value("--at")) start.At = ParseStartAt(*value("--at"));
    if (value("--low")) start.Low = ParseWhole("--low", *value("--low"));
    if (value("--high")) start.High = ParseWhole("--high", *value("--high"));
    start.RollOver = value("--rollover") != nullptr;
    // The flag is inverted: SetClock stays true unless --no-set-clock was given.
    start.SetClock = value("--no-set-clock") == nullptr;
    start.Discard = value("--discard") != nullptr;
    if (value("--save")) {
        if (start.Discard) Bad("give either --discard or --save, not both");
        start.Save = *value("--save");
        // The result is dropped; the call serves only to refuse a name ending in neither .zmt nor
        // .csv.
        IsCsvFile(start.Save);
    }
    return start;
}

// A whole number of pixels within the picture's limits.
int ParsePictureSize(const std::string& name, const std::string& text) {
    const int size = ParseWhole(name, text);
    // For example "--width 50" is refused with "--width must be 100 to 8000 pixels".
    if (size < kMinPictureSize || size > kMaxPictureSize) {
        Bad(name + " must be " + std::to_string(kMinPictureSize) + " to " +
            std::to_string(kMaxPictureSize) + " pixels");
    }
    return size;
}

std::string LowerCaseExtension(const std::filesystem::path& file) {
    // extension() keeps the dot and looks only at the last one, so "a.header.CSV" gives ".csv".
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

void ParseDownload(std::map<std::string, std::string>& values, CliArguments& result) {
    if (values.contains("--events") && values.contains("--histogram")) {
        Bad("give either --events or --histogram, not both");
    }
    if (values.contains("--events")) result.Table = CsvTable::Events;
    if (values.contains("--histogram")) result.Table = CsvTable::Histogram;
    if (values.contains("--out")) {
        result.Out = values["--out"];
        if (result.Out.empty()) Bad("--out needs a file name");
        // IsCsvFile runs first and throws for a foreign extension; a .zmt file is refused only
        // when a table other than the samples was asked for.
        if (!IsCsvFile(result.Out) && result.Table != CsvTable::Samples) {
            Bad("--events and --histogram write CSV: --out must end in .csv");
        }
    } else if (result.Json && result.Table != CsvTable::Samples) {
        Bad("--json carries the events and the histogram already; --events and --histogram "
            "choose a CSV table");
    }
}

PlotArguments ParsePlot(std::map<std::string, std::string>& values, CliArguments& result) {
    PlotArguments plot;
    if (!values.contains("--out")) Bad("plot needs --out FILE.svg or --out FILE.png");
    result.Out = values["--out"];
    // Compared without case, so "OUT.PNG" gives a PNG picture; the plot needs no other size unless
    // --width or --height is given.
    const std::string extension = LowerCaseExtension(result.Out);
    if (extension != ".svg" && extension != ".png") {
        Bad("the file name \"" + result.Out.string() + "\" must end in .svg or .png");
    }
    plot.Png = extension == ".png";
    plot.Histogram = values.contains("--histogram");
    if (values.contains("--width")) plot.Width = ParsePictureSize("--width", values["--width"]);
    if (values.contains("--height")) plot.Height = ParsePictureSize("--height", values["--height"]);
    return plot;
}

}  // namespace

bool IsCsvFile(const std::filesystem::path& file) {
    const std::string extension = LowerCaseExtension(file);
    if (extension == ".csv") return true;
    if (extension == ".zmt") return false;
    // Bad throws, so no value is returned on this path.
    Bad("the file name \"" + file.string() + "\" must end in .zmt or .csv");
}

CliArguments ParseCliArguments(const std::vector<std::string>& given) {
    static const OptionTable kGlobal{{"--emulate", true},        {"--emulator-state", true},
                                     {"--emulator-speed", true}, {"--ini", true},
                                     {"--json", false},          {"--help", false},
                                     {"--version", false},       {"--standard-speed", false}};
    std::vector<std::string> arguments = given;
    // Every argument equal to "-h" is replaced before any parsing.
    std::replace(arguments.begin(), arguments.end(), std::string("-h"), std::string("--help"));

    CliArguments result;
    std::map<std::string, std::string> global;
    // The pass stops at the first word that is not a program option; i is its index, or the end.
    const std::size_t i = TakeOptions(arguments, 0, kGlobal, global, true);
    const auto wants_help_or_version = [&] {
        result.ShowHelp = global.contains("--help");
        result.ShowVersion = global.contains("--version");
        return result.ShowHelp || result.ShowVersion;
    };
    // Help or version given before the command skip every other check, even a missing command.
    if (wants_help_or_version()) return result;
    // An option unknown to the program stopped the first pass, and it is refused here rather than
    // taken as a command word.
    if (i < arguments.size() && IsOption(arguments[i])) {
        Bad("unknown option \"" + arguments[i] + "\"");
    }
    if (i == arguments.size()) Bad("no command given");
    result.Action = ParseCommand(arguments[i]);

    // After the command come its own options and the program's, in any order.
    OptionTable after_command = CommandOptions(result.Action);
    // The command tables share no names with the program's, so the merge loses no entry.
    after_command.insert(kGlobal.begin(), kGlobal.end());
    std::map<std::string, std::string> values;
    TakeOptions(arguments, i + 1, after_command, values, false);
    // Program options given after the command join those before it; one given on both sides is
    // refused.
    for (const auto& [name, value] : values) {
        if (!kGlobal.contains(name)) continue;
        if (!global.emplace(name, value).second) Bad(name + " is given twice");
    }
    // Checked again so that "download --help" also only shows help.
    if (wants_help_or_version()) return result;

    // The emulator and speed options mean what they mean to the program.
    std::vector<std::string> program_options;
    // Rebuilt as "--name=value" for zmt2::ParseCommandLine, of which only the Library part is
    // kept; its invalid_argument becomes a BadArgument below.
    for (const char* name : {"--emulate", "--emulator-state", "--emulator-speed"}) {
        if (global.contains(name))
            program_options.push_back(std::string(name) + "=" + global[name]);
    }
    if (global.contains("--standard-speed")) program_options.emplace_back("--standard-speed");
    try {
        result.Library = zmt2::ParseCommandLine(program_options).Library;
    } catch (const std::invalid_argument& error) {
        Bad(error.what());
    }
    if (global.contains("--ini")) {
        // An empty name, as in "--ini=", is refused rather than read as the default file.
        if (global["--ini"].empty()) Bad("--ini needs a file name");
        result.Ini = global["--ini"];
    }
    result.Json = global.contains("--json");

    // Only the download and plot tables accept --file, so for the other commands it is never
    // present.
    if (values.contains("--file")) {
        result.File = values["--file"];
        if (result.File.empty()) Bad("--file needs a file name");
    }
    // ParseDownload reads result.Json, which must already be set above.
    if (result.Action == Command::Download) ParseDownload(values, result);
    if (result.Action == Command::Plot) result.Plot = ParsePlot(values, result);
    if (result.Action == Command::Start) result.Start = ParseStart(values);
    return result;
}

}  // namespace zmt2::cli
