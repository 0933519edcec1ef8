#pragma once
// zmt2-cli as a function: parses the command line, reads ZMT2.ini as the program does
// (adapter type, port, correction), builds the adapter library and runs the command.
// Results go to `out`, progress and messages to `err`; a failure ends with its exit
// status and a one-line message ("zmt2-cli: ..." on `err`, and with --json also
// {"error":...,"message":...} on `out`).
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/cli/cli_commands.h"

namespace zmt2::cli {

using LibraryMaker = std::function<std::unique_ptr<platform::onewire::AdapterLibrary>(
    const platform::onewire::LibraryOptions&)>;

struct CliEnvironment {
    std::ostream& Out;
    std::ostream& Err;
    platform::Clock& Clock;
    LibraryMaker MakeLibrary;                // the program: platform::onewire::MakeAdapterLibrary
    std::filesystem::path CurrentDirectory;  // where ZMT2.ini is unless --ini names one
    // zmt2-cli-plot's: charts::DrawChartPicture. None in zmt2-cli, which hands plot over
    // to zmt2-cli-plot.
    ChartDrawer DrawChart = nullptr;
};

// `arguments` without the program name; returns the exit status.
int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);

}  // namespace zmt2::cli
