#pragma once
// The help files of ZMT2 ("Help/ZMT2HELP.HLP" and "Help/ZMT2Help.chm" in the program's
// folder), shown with the desktop's viewer for that kind of file.
#include <string>

namespace zmt2 {

// Asks the desktop to open `path`; does nothing, and answers false, when the file does
// not exist (the help command is then inert).
bool OpenHelpFile(const std::string& path);

}  // namespace zmt2
