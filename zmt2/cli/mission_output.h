#pragma once
// Writing a downloaded mission to a file: a .zmt file exactly as the program saves it (no
// comments), or CSV. The file is replaced as a whole or left as it was.
#include <filesystem>

#include "zmt2/files/mission_snapshot.h"

namespace zmt2::cli {

// Throws CliError (Output) when the file cannot be written, (BadArgument) for a name that
// is neither .zmt nor .csv.
void WriteMissionFile(const std::filesystem::path& file, const files::MissionSnapshot& mission);

}  // namespace zmt2::cli
