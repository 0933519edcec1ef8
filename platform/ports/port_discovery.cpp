/*
 * Builds the lists of COM and LPT ports from a device directory. On-board serial devices ttyS<n>
 * that the UART probe confirms become COM n+1. Entries named COM<n> in the published directories
 * take their number if it is still free. USB serial and modem devices get numbers from a
 * PortNumberMap stored in a file, keyed by an identity that prefers the by-id link name, then the
 * by-path link name, then the device name. Parallel ports parport<n> become LPT n+1. Each call
 * rescans the directories.
 */
#include "platform/ports/port_discovery.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/ports/port_number_map.h"
#include "platform/ports/uart_probe.h"

namespace platform::ports {
namespace {

namespace fs = std::filesystem;

// The number that follows `prefix` in `name` ("ttyS12" with "ttyS": 12); nothing when the
// rest is not a plain decimal number.
std::optional<int> NumberAfter(const std::string& name, std::string_view prefix) {
    // The prefix alone, as in "ttyS", is rejected. At most six characters after the prefix keeps
    // the parsed number well inside int.
    if (!name.starts_with(prefix) || name.size() == prefix.size() ||
        name.size() > prefix.size() + 6) {
        return std::nullopt;
    }
    int number = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // A signed rest such as "ttyS-1" and trailing characters such as "ttyS1a" give nothing.
    // Leading zeros pass, so "COM03" gives 3.
    if (error != std::errc() || end != last || *first == '+' || *first == '-') return std::nullopt;
    return number;
}

// The names of the entries of `dir` (none when it cannot be read).
std::vector<std::string> EntryNames(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form reports failures instead of throwing. A missing or unreadable directory
    // ends the loop, so the list comes out empty or partial.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

// For every device that a link in `dir` points to: the link's name.
std::map<fs::path, std::string> LinkNames(const fs::path& dir) {
    std::map<fs::path, std::string> names;
    for (const std::string& name : EntryNames(dir)) {
        std::error_code error;
        // Links are resolved to the real device path so they can be matched with the resolved /dev
        // entries. Broken links are skipped. If two links reach one device, emplace keeps the name
        // met first.
        const fs::path target = fs::canonical(dir / name, error);
        if (!error) names.emplace(target, name);
    }
    return names;
}

void SortByNumber(std::vector<PortEntry>& ports) {
    std::ranges::sort(ports, {}, &PortEntry::number);
}

}  // namespace

fs::path PortRoots::DefaultPortMapFile() {
    // XDG_STATE_HOME is used only when it is an absolute path, then HOME/.local/state. With
    // neither set, the path is empty.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return fs::path(state) / "zmt2" / "com_ports";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return fs::path(home) / ".local" / "state" / "zmt2" / "com_ports";
    }
    return {};
}

PortDiscovery::PortDiscovery(PortRoots roots) : roots_(std::move(roots)) {}

std::vector<PortEntry> PortDiscovery::ComPorts() const {
    std::vector<PortEntry> ports;
    std::set<int> taken;
    struct UsbDevice {
        fs::path device;
        PortKind kind;
    };
    // Devices are keyed by identity; a later device with the same identity replaces the earlier
    // one.
    std::map<std::string, UsbDevice> usb;  // by identity
    const auto by_id = LinkNames(roots_.dev / "serial" / "by-id");
    const auto by_path = LinkNames(roots_.dev / "serial" / "by-path");

    for (const std::string& name : EntryNames(roots_.dev)) {
        const fs::path device = roots_.dev / name;
        // A ttyS entry that is not a UART is dropped. It never reaches the USB handling below.
        if (const auto index = NumberAfter(name, "ttyS")) {
            if (IsUart(roots_.sys, name)) {
                ports.push_back({*index + 1, device, PortKind::Uart});
                taken.insert(*index + 1);
            }
            continue;
        }
        const bool serial = NumberAfter(name, "ttyUSB").has_value();
        if (!serial && !NumberAfter(name, "ttyACM")) continue;
        std::error_code error;
        const fs::path real = fs::canonical(device, error);
        // The identity falls back to the device name, as in "dev:ttyUSB0", when resolving fails or
        // no link points at the device.
        std::string identity = "dev:" + name;
        if (const auto id = by_id.find(real); !error && id != by_id.end()) {
            identity = "id:" + id->second;
        } else if (const auto path = by_path.find(real); !error && path != by_path.end()) {
            identity = "path:" + path->second;
        }
        usb[identity] = {device, serial ? PortKind::UsbSerial : PortKind::UsbModem};
    }

    // Published entries come after the UARTs, so a number a UART holds wins. Names are sorted
    // first, so of "COM03" and "COM3", which both give 3, "COM03" sorts first and takes the
    // number.
    for (const fs::path& dir : {roots_.published, roots_.user_published}) {
        if (dir.empty()) continue;
        std::vector<std::string> published = EntryNames(dir);
        std::ranges::sort(published);
        for (const std::string& name : published) {
            const auto number = NumberAfter(name, "COM");
            // COM0 and any number already taken are skipped.
            if (!number || *number < 1 || taken.contains(*number)) continue;
            std::error_code error;
            const fs::path link = dir / name;
            fs::path device = fs::is_symlink(link, error) ? fs::read_symlink(link, error) : link;
            if (error) continue;
            // A relative link target is taken relative to the directory holding the link.
            if (device.is_relative()) device = dir / device;
            if (!fs::exists(device, error)) continue;
            // lexically_normal removes "." and ".." parts left by joining a relative target.
            ports.push_back({*number, device.lexically_normal(), PortKind::PublishedPort});
            taken.insert(*number);
        }
    }

    std::vector<std::string> identities;
    for (const auto& entry : usb) identities.push_back(entry.first);
    PortNumberMap map(roots_.port_map);
    // The map receives every USB identity together with the numbers the UARTs and published ports
    // already hold.
    for (const auto& [identity, number] : map.Assign(identities, taken)) {
        ports.push_back({number, usb[identity].device, usb[identity].kind});
    }
    SortByNumber(ports);
    return ports;
}

std::vector<PortEntry> PortDiscovery::LptPorts() const {
    std::vector<PortEntry> ports;
    for (const std::string& name : EntryNames(roots_.dev)) {
        // parport0 becomes LPT1.
        if (const auto index = NumberAfter(name, "parport")) {
            ports.push_back({*index + 1, roots_.dev / name, PortKind::Parallel});
        }
    }
    SortByNumber(ports);
    return ports;
}

std::optional<fs::path> PortDiscovery::ComDevice(int number) const {
    // Builds the whole COM list again on each call and returns the first entry with the number, or
    // nothing.
    for (const PortEntry& port : ComPorts()) {
        if (port.number == number) return port.device;
    }
    return std::nullopt;
}

std::string PortName(const PortEntry& port) {
    // Parallel ports are named LPT and every other kind COM, for example "COM3".
    return (port.kind == PortKind::Parallel ? "LPT" : "COM") + std::to_string(port.number);
}

}  // namespace platform::ports
