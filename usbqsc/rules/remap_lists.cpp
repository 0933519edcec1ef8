/*
 * Builds the "Changed COM" list in two passes over COM1 to COM255, then maps an entry back to its
 * name. Prefix matching ignores ASCII case.
 */
#include "usbqsc/rules/remap_lists.h"

#include <strings.h>

namespace usbqsc {

int FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view prefix) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (entry.size() >= prefix.size() &&
            strncasecmp(entry.c_str(), std::string(prefix).c_str(), prefix.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> BuildNewNameList(
    const std::vector<std::string>& adapter_ports,
    const std::function<std::optional<std::string>(const std::string&)>& map_value) {
    std::vector<std::string> entries = {kDefaultEntry};
    for (int n = 1; n <= kHighestComNumber; ++n) entries.push_back("COM" + std::to_string(n));
    for (const std::string& port : adapter_ports) {
        const int found = FindEntryWithPrefix(entries, port);
        // found > 0 keeps item 0 ("Default") from being replaced; since COM1 comes before COM10,
        // the port "COM1" matches COM1 itself.
        if (found > 0) entries[static_cast<std::size_t>(found)] = kDefaultEntry;
    }
    // The second pass starts at item 1 and also looks up entries the first pass turned into
    // "Default".
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::optional<std::string> data = map_value(entries[i]);
        if (!data) continue;
        const int found = FindEntryWithPrefix(entries, *data);
        // Map data "COM3" replaces the first entry that begins with COM3 by "COM3 (In Use)".
        if (found > 0) entries[static_cast<std::size_t>(found)] = *data + " (In Use)";
    }
    return entries;
}

std::string NameOfEntry(std::string_view entry) {
    const std::size_t space = entry.find(' ');
    // With no space, or with a leading space, the whole entry is returned.
    if (space == std::string_view::npos || space == 0) return std::string(entry);
    return std::string(entry.substr(0, space));
}

}  // namespace usbqsc
