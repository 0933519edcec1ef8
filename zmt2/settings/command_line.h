#pragma once
// The command line of ZMT2:
//   --emulate=MODEL[,MODEL...]  emulated loggers on an in-process 1-Wire line
//   --emulator-speed N          their clocks run N times faster (N > 0)
//   --emulator-state FILE       where the first of them keeps its memory between runs
//   --standard-speed            real adapters: the 1-Wire line at standard speed only and
//                               the serial adapter at 9600 baud (long or noisy lines)
//   -h, --help, --version
// Every option with a value takes it either after "=" or as the next argument.
#include <string>
#include <vector>

#include "platform/onewire/library_factory.h"

namespace zmt2 {

// What --help prints after the line "Usage: PROGRAM [OPTION]...".
inline constexpr const char* kHelp =
    "The desktop program for ZMT-2 temperature and humidity loggers (DS1922L, DS1922T,\n"
    "DS1923 and the logger of family 0x21). Its settings file ZMT2.ini is kept in the\n"
    "folder the program is started in.\n"
    "\n"
    "  --emulate=MODEL[,MODEL...]  emulated loggers on an in-process 1-Wire line that\n"
    "                              answers every adapter type and port; models: ds1923,\n"
    "                              ds1922l, ds1922t, type0\n"
    "  --emulator-speed N          the emulated loggers' clocks run N times faster\n"
    "  --emulator-state FILE       the first emulated logger keeps its clock, mission and\n"
    "                              memory in FILE between runs\n"
    "  --standard-speed            real adapters: the 1-Wire line at standard speed only\n"
    "                              and the serial adapter at 9600 baud (long or noisy\n"
    "                              lines)\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "An option's value may follow \"=\" or come as the next argument.\n";

struct CommandLine {
    platform::onewire::LibraryOptions Library;
    bool ShowHelp = false;
    bool ShowVersion = false;
};

// `arguments` without the program name. Throws std::invalid_argument with a one-line
// message for an unknown option, a missing or bad value, or emulator options without
// --emulate.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace zmt2
