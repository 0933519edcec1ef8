#pragma once
// Whether Qt can open the program's window here, checked before Qt is started (Qt ends
// the process when it cannot connect to a display).
#include <string>

namespace zmt2 {

// Empty when a window can be opened: a Qt platform is chosen explicitly
// (QT_QPA_PLATFORM) or an X11 or Wayland display is named. Otherwise the message for
// the user, with how to run the program under a virtual display.
std::string MissingDisplayMessage();

}  // namespace zmt2
