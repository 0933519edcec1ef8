#pragma once
// The command line of zmt2-cli:
//
//   zmt2-cli [OPTION]... COMMAND [COMMAND OPTION]...
//
// The program's options (--emulate, --emulator-state, --emulator-speed, --ini, --json,
// --standard-speed, --help, --version) stand before or after the command, the command's
// own after it.
// Every option takes its value either after "=" or as the next argument. Checks that
// need no logger (the period's limits, a well-formed date) are made here; the limits that
// depend on the logger (its range, its clock) when it has answered.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/onewire/library_factory.h"

namespace zmt2::cli {

// What --help prints.
inline constexpr const char* kHelp =
    "Usage: zmt2-cli [OPTION]... COMMAND [COMMAND OPTION]...\n"
    "Reads and programs the ZMT-2 logger on the adapter that ZMT2.ini names, without\n"
    "windows. Results go to stdout, progress and messages to stderr.\n"
    "\n"
    "Commands:\n"
    "  status     the logger's type, ROM, clock, thresholds, period, samples, mission\n"
    "  measure    a fresh measurement\n"
    "  download   the mission as a mission file, CSV or JSON (CSV on stdout without --out)\n"
    "  start      programs and starts a mission; needs --period\n"
    "  stop       stops the running mission\n"
    "  set-clock  sets the logger's clock from the computer's\n"
    "  plot       draws the mission's graph (or histogram) into a picture; needs --out\n"
    "\n"
    "Options, before or after the command:\n"
    "  --ini FILE             the settings file (default: ZMT2.ini in the current folder)\n"
    "  --json                 one JSON object on stdout instead of text\n"
    "  --emulate=MODEL        an emulated logger instead of the adapter; models: ds1923,\n"
    "                         ds1922l, ds1922t, type0\n"
    "  --emulator-state FILE  the emulated logger keeps its clock, mission and memory\n"
    "  --emulator-speed N     its clock runs N times faster\n"
    "  --standard-speed       the 1-Wire line at standard speed only and the serial\n"
    "                         adapter at 9600 baud (long or noisy lines)\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Options of download:\n"
    "  --out FILE             FILE.zmt as ZMT2 saves it, or FILE.csv (the mission's header\n"
    "                         beside it in FILE.header.csv)\n"
    "  --file FILE.zmt        a mission file instead of the logger\n"
    "  --events               the out-of-range events as CSV instead of the samples\n"
    "  --histogram            the histogram's 64 classes as CSV instead of the samples\n"
    "Options of plot:\n"
    "  --out FILE             FILE.svg or FILE.png\n"
    "  --file FILE.zmt        a mission file instead of the logger\n"
    "  --histogram            the histogram instead of the graph\n"
    "  --width W, --height H  the picture's size in pixels (default 800 x 500)\n"
    "Options of start:\n"
    "  --period MIN           minutes between samples, 1 to 255\n"
    "  --delay MIN            start after MIN minutes (default: at once)\n"
    "  --at 'YYYY-MM-DD HH:MM'  start at that local time instead\n"
    "  --low C, --high C      the alarm range in °C (default: the logger's whole range)\n"
    "  --rollover             overwrite the oldest samples when the memory is full\n"
    "  --no-set-clock         keep the logger's clock (default: set it from the computer)\n"
    "  --discard              let samples that were never downloaded go\n"
    "  --save FILE            write them to FILE.zmt or FILE.csv first\n"
    "\n"
    "Exit status: 0 done, 1 unexpected failure, 2 bad argument, 3 adapter, 4 no logger,\n"
    "5 link error, 6 refused, 7 output file cannot be written.\n";

enum class Command { Status, Measure, Download, Start, Stop, SetClock, Plot };

// What the CSV of download holds.
enum class CsvTable { Samples, Events, Histogram };

// The picture's size limits, in pixels.
inline constexpr int kMinPictureSize = 100;
inline constexpr int kMaxPictureSize = 8000;

struct PlotArguments {
    bool Histogram = false;  // the histogram window's chart instead of the graph's
    bool Png = false;        // else SVG
    int Width = 800;
    int Height = 500;
};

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
    bool ShowVersion = false;
    Command Action = Command::Status;
    std::filesystem::path Out;           // download: empty for stdout; plot: the picture
    std::filesystem::path File;          // download, plot: a mission file instead of the logger
    CsvTable Table = CsvTable::Samples;  // download
    StartArguments Start;
    PlotArguments Plot;
};

// `arguments` without the program name. Throws CliError (BadArgument) with a one-line
// message.
CliArguments ParseCliArguments(const std::vector<std::string>& arguments);

// The kind of output file a name asks for: true for .csv, false for .zmt (any case).
// Throws CliError (BadArgument) for any other extension.
bool IsCsvFile(const std::filesystem::path& file);

}  // namespace zmt2::cli
