#pragma once
// Where the registry file shared with the driver's program is: the machine's for root,
// the user's own state folder otherwise.
#include <string>

namespace usbqsc {

// /var/lib/usbqsd/registry.db for root; else $XDG_STATE_HOME/usbqsd/registry.db when that
// is an absolute path, else $HOME/.local/state/usbqsd/registry.db.
std::string DefaultRegistryPath(bool root, const char* xdg_state_home, const char* home);

}  // namespace usbqsc
