#pragma once
// The COM numbers given to USB serial devices, kept in a text file of lines
// "<number> <identity>" so that a device gets its number back whenever it reappears.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform::ports {

class PortNumberMap {
public:
    // Reads `file` (empty path: nothing is read or kept); a missing or unreadable file
    // is an empty map, and lines that make no sense are skipped.
    explicit PortNumberMap(std::filesystem::path file);

    // The numbers of `identities` (sorted), none of them in `taken`. An identity keeps
    // its remembered number unless that is taken (or already went to an identity before
    // it); the others get the lowest number used by nothing. The file is rewritten when
    // something changed; a file that cannot be written only costs the memory of numbers.
    std::map<std::string, int> Assign(const std::vector<std::string>& identities,
                                      const std::set<int>& taken);

private:
    void Save() const;

    const std::filesystem::path file_;
    std::map<std::string, int> numbers_;
};

}  // namespace platform::ports
