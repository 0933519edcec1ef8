// zmt2-cli: the logger program without windows, for scripts, scheduled downloads and
// machines without a desktop. See cli_arguments.h for the command line.
#include <filesystem>
#include <iostream>

#include "platform/clock/system_clock.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/cli/cli_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return zmt2::cli::RunCli(
        arguments, {std::cout, std::cerr, platform::SystemClock::Instance(),
                    platform::onewire::MakeAdapterLibrary, std::filesystem::current_path()});
}
