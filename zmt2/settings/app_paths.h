#pragma once
// Where ZMT2 keeps its files: the settings file and the help folder live in the folder the
// program is started in.
#include <string>

namespace zmt2 {

struct AppPaths {
    std::string IniPath;     // the settings file ZMT2.ini
    std::string HelpFolder;  // the help pages, "Help"
};

// The paths under `current_directory` (one trailing '/' is dropped first).
AppPaths MakeAppPaths(std::string current_directory);

}  // namespace zmt2
