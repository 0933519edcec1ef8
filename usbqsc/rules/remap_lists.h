#pragma once
// The two lists of the COM port remapping: the ports to rename ("Current COM") and the new
// names on offer ("Changed COM"), and the name an entry stands for.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usbqsc {

inline constexpr char kDefaultEntry[] = "Default";
inline constexpr int kHighestComNumber = 255;

// The first entry that begins with `prefix` (ASCII letters without case), or -1.
int FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view prefix);

// "Changed COM": "Default", then COM1 to COM255; an entry that the adapter's own port
// names begin is replaced by "Default"; an entry naming a value of the serial device map
// (`map_value` answers a value's data) becomes the entry the data begins, followed by
// " (In Use)".
std::vector<std::string> BuildNewNameList(
    const std::vector<std::string>& adapter_ports,
    const std::function<std::optional<std::string>(const std::string&)>& map_value);

// The name an entry of "Changed COM" stands for: the text before its first space, unless
// the text begins with the space ("COM4 (In Use)" gives COM4).
std::string NameOfEntry(std::string_view entry);

}  // namespace usbqsc
