/*
 * Replaces this process by zmt2-cli-plot through execv. It looks for that program first beside the
 * running executable, whose folder comes from /proc/self/exe, then under ZMT2_CLI_PLOT_FOLDER
 * relative to that folder. The argument vector is the program path, the given arguments and a
 * closing null.
 */
#include "zmt2/cli/plot_handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "zmt2/cli/exit_status.h"

namespace zmt2::cli {

void HandOverPlot(const std::vector<std::string>& arguments) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path program = folder / kPlotProgram;
    if (!std::filesystem::exists(program, error)) {
        program = (folder / ZMT2_CLI_PLOT_FOLDER / kPlotProgram).lexically_normal();
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // execv returns only when it fails, with errno saying why.
    throw CliError(ExitStatus::Internal,
                   "plot: cannot run " + program.string() + ": " + std::strerror(errno));
}

}  // namespace zmt2::cli
