#pragma once
// plot draws with the chart windows' own code, which needs Qt's widgets and charts.
// zmt2-cli links no Qt, so that its other commands start without it: it hands plot over
// to zmt2-cli-plot, the same program with the charts linked in, which it runs in its own
// place with the same arguments. That program lies beside zmt2-cli in the build tree and
// in LIBEXECDIR/zmt2 once installed.
#include <string>
#include <vector>

namespace zmt2::cli {

inline constexpr const char* kPlotProgram = "zmt2-cli-plot";

// Replaces this process by zmt2-cli-plot with `arguments` (without the program name);
// returns only by throwing CliError (Internal) when that program cannot be run.
[[noreturn]] void HandOverPlot(const std::vector<std::string>& arguments);

}  // namespace zmt2::cli
