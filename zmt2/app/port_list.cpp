/*
 * Turns the discovered serial or parallel ports into the numbered captions the settings dialog
 * lists. Both kinds pass through one helper that caps the count and keeps the given order.
 */
#include "zmt2/app/port_list.h"

namespace zmt2 {
namespace {

// `ports` come in ascending order.
std::vector<PortChoice> Choices(std::vector<platform::ports::PortEntry> ports) {
    // Because the input is ascending, the ports dropped past kMaxListedPorts are the
    // highest-numbered ones.
    if (ports.size() > kMaxListedPorts) ports.resize(kMaxListedPorts);
    std::vector<PortChoice> choices;
    for (const auto& port : ports) {
        choices.push_back(
            {port.number, platform::ports::PortName(port) + " (" + port.device.string() + ")"});
    }
    return choices;
}

}  // namespace

std::vector<PortChoice> ComPortChoices(const platform::ports::PortDiscovery& ports) {
    return Choices(ports.ComPorts());
}

std::vector<PortChoice> LptPortChoices(const platform::ports::PortDiscovery& ports) {
    return Choices(ports.LptPorts());
}

}  // namespace zmt2
