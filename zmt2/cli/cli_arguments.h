#pragma once
// The command line of zmt2-cli:
//
//   zmt2-cli [--emulate=MODEL] [--emulator-state FILE] [--emulator-speed N] [--ini FILE]
//            [--json] [--standard-speed] COMMAND [OPTIONS]
//
//   status | measure | stop | set-clock
//   download [--out FILE]                   FILE ending in .zmt or .csv; CSV on stdout
//   start --period MIN [--delay MIN | --at 'YYYY-MM-DD HH:MM'] [--low C] [--high C]
//         [--rollover] [--no-set-clock] [--discard | --save FILE]
//
// Every option takes its value either after "=" or as the next argument. Checks that
// need no logger (the period's limits, a well-formed date) are made here; the limits that
// depend on the logger (its range, its clock) when it has answered.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/onewire/library_factory.h"

namespace zmt2::cli {

inline constexpr const char* kUsage =
    "usage: zmt2-cli [--emulate=MODEL] [--emulator-state FILE] [--emulator-speed N]\n"
    "                [--ini FILE] [--json] [--standard-speed] COMMAND\n"
    "commands: status | measure | stop | set-clock | download [--out FILE.zmt|FILE.csv]\n"
    "          start --period MIN [--delay MIN | --at 'YYYY-MM-DD HH:MM'] [--low C] [--high C]\n"
    "                [--rollover] [--no-set-clock] [--discard | --save FILE]\n"
    "exit status: 0 done, 1 unexpected, 2 bad argument, 3 adapter, 4 no logger,\n"
    "             5 link error, 6 refused, 7 output file";

enum class Command { Status, Measure, Download, Start, Stop, SetClock };

// A start moment as typed: local date and time of day.
struct StartAt {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
};

struct StartArguments {
    int Period = 0;  // minutes, 1..255
    std::optional<int> Delay;
    std::optional<StartAt> At;
    std::optional<int> Low;   // °C; default: the lowest the logger takes
    std::optional<int> High;  // °C; default: the highest the logger takes
    bool RollOver = false;
    bool SetClock = true;
    bool Discard = false;
    std::filesystem::path Save;  // empty: none
};

struct CliArguments {
    platform::onewire::LibraryOptions Library;
    std::filesystem::path Ini;  // empty: ZMT2.ini in the current folder
    bool Json = false;
    bool ShowHelp = false;
    Command Action = Command::Status;
    std::filesystem::path Out;  // download: empty for stdout
    StartArguments Start;
};

// `arguments` without the program name. Throws CliError (BadArgument) with a one-line
// message.
CliArguments ParseCliArguments(const std::vector<std::string>& arguments);

// The kind of output file a name asks for: true for .csv, false for .zmt (any case).
// Throws CliError (BadArgument) for any other extension.
bool IsCsvFile(const std::filesystem::path& file);

}  // namespace zmt2::cli
