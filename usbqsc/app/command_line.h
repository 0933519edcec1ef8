#pragma once
// What usbqsc takes from its command line.
#include <string>
#include <vector>

namespace usbqsc {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string registry;  // --registry FILE; empty: the default place
    std::string error;     // for Action::Error
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string Usage();

}  // namespace usbqsc
