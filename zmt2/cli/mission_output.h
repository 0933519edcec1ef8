#pragma once
// Writing a loaded mission to a file: a .zmt file exactly as the program saves it (with
// the comment lines of the mission file it came from), or a CSV of the samples with the
// mission's header in a second CSV beside it ("x.csv" and "x.header.csv"), so that
// spreadsheet programs open the samples as a plain table. Every file is replaced as a
// whole or left as it was.
#include <filesystem>
#include <string>

#include "zmt2/cli/console_mission.h"

namespace zmt2::cli {

// Throws CliError (Output) when a file cannot be written, (BadArgument) for a name that
// is neither .zmt nor .csv.
void WriteMissionFile(const std::filesystem::path& file, const ConsoleMission& mission);

// "x.header.csv" for "x.csv".
std::filesystem::path HeaderFileOf(const std::filesystem::path& csv);

// `content` as the whole file; throws CliError (Output) when it cannot be written.
void WriteOutputFile(const std::filesystem::path& file, const std::string& content);

}  // namespace zmt2::cli
