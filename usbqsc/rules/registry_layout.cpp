/*
 * Builds instance key paths, padding n to four digits: 3 gives "...\0003".
 */
#include "usbqsc/rules/registry_layout.h"

#include <cstdio>

namespace usbqsc {

std::string InstanceKeyPath(int n) {
    char path[sizeof kEnumeratorKey + 16];
    std::snprintf(path, sizeof path, "%s\\%4.4d", kEnumeratorKey, n);
    return path;
}

}  // namespace usbqsc
