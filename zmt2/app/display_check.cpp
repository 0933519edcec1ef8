/*
 * Decides from three environment variables whether a window can be opened. It returns an empty
 * string when one can, otherwise a message for the user.
 */
#include "zmt2/app/display_check.h"

#include <cstdlib>

namespace zmt2 {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set to an empty string counts as unset.
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string MissingDisplayMessage() {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return {};
    return "ZMT2: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
           "Start it on a desktop, or under a virtual display: xvfb-run -a ZMT2 --emulate=ds1923\n";
}

}  // namespace zmt2
