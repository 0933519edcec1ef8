#pragma once
// The command line of ZMT2:
//   --emulate=MODEL[,MODEL...]  emulated loggers on an in-process 1-Wire line
//   --emulator-speed N          their clocks run N times faster (N > 0)
//   --emulator-state FILE       where the first of them keeps its memory between runs
//   --standard-speed            real adapters: the 1-Wire line at standard speed only and
//                               the serial adapter at 9600 baud (long or noisy lines)
//   --help
// Every option with a value takes it either after "=" or as the next argument.
#include <string>
#include <vector>

#include "platform/onewire/library_factory.h"

namespace zmt2 {

inline constexpr const char* kUsage =
    "usage: ZMT2 [--emulate=MODEL[,MODEL...] [--emulator-speed N] [--emulator-state FILE]] "
    "[--standard-speed]";

struct CommandLine {
    platform::onewire::LibraryOptions Library;
    bool ShowHelp = false;
};

// `arguments` without the program name. Throws std::invalid_argument with a one-line
// message for an unknown option, a missing or bad value, or emulator options without
// --emulate.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace zmt2
