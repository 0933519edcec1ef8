// libFuzzer entry: any command line of zmt2-cli (arguments separated by NUL bytes). It is
// refused as a bad argument (CliError) or read within the limits the commands rely on;
// any other exception is a finding, since it would end the program as an unexpected
// failure.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zmt2/cli/cli_arguments.h"
#include "zmt2/cli/exit_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    using namespace zmt2::cli;
    CliArguments parsed;
    try {
        parsed = ParseCliArguments(arguments);
    } catch (const CliError& error) {
        if (error.Status() != ExitStatus::BadArgument) std::abort();
        return 0;
    }
    if (parsed.ShowHelp) return 0;
    const double speed = parsed.Library.emulator_speed;
    if (!std::isfinite(speed) || speed <= 0.0) std::abort();
    if (parsed.Action == Command::Start) {
        const StartArguments& start = parsed.Start;
        if (start.Period < 1 || start.Period > 255) std::abort();
        if (start.Delay && (*start.Delay < 0 || start.At)) std::abort();
        if (start.Discard && !start.Save.empty()) std::abort();
    }
    if (parsed.Action == Command::Plot) {
        const PlotArguments& plot = parsed.Plot;
        for (const int size : {plot.Width, plot.Height}) {
            if (size < kMinPictureSize || size > kMaxPictureSize) std::abort();
        }
        if (parsed.Out.empty()) std::abort();
    }
    if (parsed.Action == Command::Download && parsed.Table != CsvTable::Samples &&
        !parsed.Out.empty() && !IsCsvFile(parsed.Out)) {
        std::abort();
    }
    return 0;
}
