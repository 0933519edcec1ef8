/*
 * Keeps a map from device identity to COM number, read once from a text file in the constructor.
 * Assign gives identities their remembered numbers back and the lowest free ones to the rest. Save
 * rewrites the whole file atomically, and only when Assign handed out a new number.
 */
#include "platform/ports/port_number_map.h"

#include <fstream>
#include <sstream>

#include "platform/profile/atomic_file_write.h"

namespace platform::ports {

PortNumberMap::PortNumberMap(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.empty()) return;
    std::ifstream in(file_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int number = 0;
        std::string identity;
        // A line like "3 usb-A" gives usb-A the number 3. A line with a non-numeric, zero or
        // negative number is skipped, and a later line for the same identity loses to the first,
        // since emplace keeps an existing entry.
        if (fields >> number >> identity && number > 0) numbers_.emplace(identity, number);
    }
}

std::map<std::string, int> PortNumberMap::Assign(const std::vector<std::string>& identities,
                                                 const std::set<int>& taken) {
    std::set<int> used = taken;
    std::map<std::string, int> result;
    std::vector<std::string> newcomers;
    for (const std::string& identity : identities) {
        const auto known = numbers_.find(identity);
        // The insert fails when the remembered number is in taken or already went to an earlier
        // identity; that identity then gets a new number, which overwrites its old one.
        if (known != numbers_.end() && used.insert(known->second).second) {
            result[identity] = known->second;
        } else {
            newcomers.push_back(identity);
        }
    }
    // Numbers remembered for devices that are not plugged in stay theirs.
    for (const auto& [identity, number] : numbers_) {
        if (!result.contains(identity)) used.insert(number);
    }
    bool changed = false;
    for (const std::string& identity : newcomers) {
        // With taken {1}, remembered {a:2, b:3} and only c plugged in, used is {1,2,3} here and c
        // gets 4.
        int number = 1;
        while (used.contains(number)) ++number;
        used.insert(number);
        result[identity] = number;
        numbers_[identity] = number;
        changed = true;
    }
    if (changed) Save();
    return result;
}

void PortNumberMap::Save() const {
    if (file_.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    std::ostringstream out;
    for (const auto& [identity, number] : numbers_) out << number << ' ' << identity << '\n';
    platform::profile::WriteFileAtomically(file_, out.str());
}

}  // namespace platform::ports
