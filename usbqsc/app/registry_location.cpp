/*
 * Picks the default registry file from the root flag and two environment values.
 */
#include "usbqsc/app/registry_location.h"

namespace usbqsc {

std::string DefaultRegistryPath(bool root, const char* xdg_state_home, const char* home) {
    if (root) return "/var/lib/usbqsd/registry.db";
    if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
        return std::string(xdg_state_home) + "/usbqsd/registry.db";
    }
    // A null HOME gives "/.local/state/usbqsd/registry.db".
    return std::string(home != nullptr ? home : "") + "/.local/state/usbqsd/registry.db";
}

}  // namespace usbqsc
