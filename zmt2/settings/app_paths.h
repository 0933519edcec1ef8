#pragma once
// Where ZMT2 keeps its files: the settings file and the help files live in the folder the
// program is started in.
#include <string>

namespace zmt2 {

struct AppPaths {
    std::string IniPath;   // the settings file ZMT2.ini
    std::string WinHelp;   // the help file of the help command
    std::string HtmlHelp;  // the compiled help of the "Помощь (chm)" command
};

// The paths under `current_directory` (one trailing '/' is dropped first).
AppPaths MakeAppPaths(std::string current_directory);

}  // namespace zmt2
