#pragma once
// The machine's serial (COM) and parallel (LPT) ports, each with a port number that stays
// the same across restarts and re-plugging, so that "COM3" names one device for the
// settings dialog and for the adapter library alike.
//
// Numbering:
// - an on-board or add-in UART /dev/ttySn is COM(n+1); a /dev/ttySn without a UART behind
//   it (the kernel keeps such nodes for every possible port) is not listed;
// - a port that the USB serial driver of this suite publishes as a link
//   <published>/COMn -> device keeps that number n (the system's host publishes in
//   /run/usbqsd, a user's in $XDG_RUNTIME_DIR/usbqsd; a number the system's host took is
//   not taken again);
// - a USB serial device (/dev/ttyUSB*, /dev/ttyACM*) gets a number the first time it is
//   seen: the lowest one not used by the ports above nor remembered for another USB
//   device. The number is remembered in the port map file under the device's identity
//   (its /dev/serial/by-id name, which carries the adapter's serial number; else its
//   /dev/serial/by-path name; else the kernel name), so the same adapter gets the same
//   number in any socket and after a reboot. A remembered number that an on-board or
//   published port has taken since is given up for a new one;
// - /dev/parportn is LPT(n+1).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/rundir/run_dir.h"

namespace platform::ports {

// Where the ports are looked up; tests point these at a fake tree.
struct PortRoots {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sys = "/sys";
    std::filesystem::path published = rundir::SystemRunDir();
    // Numbers given to USB serial devices; empty: numbers are not remembered between
    // runs (they are still the same for the same set of devices).
    std::filesystem::path port_map = DefaultPortMapFile();
    // Where a host started by this user publishes; empty: nowhere.
    std::filesystem::path user_published = rundir::UserRunDir();

    // $XDG_STATE_HOME/zmt2/com_ports, else ~/.local/state/zmt2/com_ports; empty without
    // a home directory.
    static std::filesystem::path DefaultPortMapFile();
};

enum class PortKind {
    Uart,           // /dev/ttyS*
    UsbSerial,      // /dev/ttyUSB*
    UsbModem,       // /dev/ttyACM*
    PublishedPort,  // a port of the suite's USB serial driver
    Parallel,       // /dev/parport*
};

struct PortEntry {
    int number = 0;                // n of COMn or LPTn
    std::filesystem::path device;  // what the port opens
    PortKind kind = PortKind::Uart;

    bool operator==(const PortEntry&) const = default;
};

class PortDiscovery {
public:
    explicit PortDiscovery(PortRoots roots = {});

    // Serial ports in ascending order of their numbers.
    std::vector<PortEntry> ComPorts() const;
    // Parallel ports in ascending order of their numbers.
    std::vector<PortEntry> LptPorts() const;
    // The device of COM port `number`, if the machine has that port now.
    std::optional<std::filesystem::path> ComDevice(int number) const;

    const PortRoots& Roots() const { return roots_; }

private:
    PortRoots roots_;
};

// "COM3", "LPT1".
std::string PortName(const PortEntry& port);

}  // namespace platform::ports
