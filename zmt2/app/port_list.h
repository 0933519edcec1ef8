#pragma once
// The ports the settings dialog offers for an adapter: the machine's serial or parallel
// ports by number, each shown with the device it stands for ("COM3 (/dev/ttyUSB0)").
#include <string>
#include <vector>

#include "platform/ports/port_discovery.h"

namespace zmt2 {

// The dialog lists no more ports than this.
inline constexpr int kMaxListedPorts = 20;

struct PortChoice {
    int Number = 0;
    std::string Caption;
};

// The first kMaxListedPorts ports in ascending order of their numbers.
std::vector<PortChoice> ComPortChoices(const platform::ports::PortDiscovery& ports);
std::vector<PortChoice> LptPortChoices(const platform::ports::PortDiscovery& ports);

}  // namespace zmt2
