#pragma once
// How the utility reaches the driver: the communications API for the driver's COM ports
// (loopback tests, the rename control code) and the device installer's calls (the restart
// after a rename). The registry is reached directly, not through here.
//
// A connection to no driver answers Reachable() false; the pages then behave as without
// any adapter port.
#include <filesystem>
#include <memory>

#include "platform/commapi/comm_api.h"
#include "platform/setupapi/setup_api.h"

namespace usbqsc {

class DriverConnection {
public:
    virtual ~DriverConnection() = default;

    // True when the driver answers: its ports may then be listed and used.
    virtual bool Reachable() const = 0;
    // The ports; null when they cannot be opened at all.
    virtual platform::commapi::CommApi* Comm() = 0;
    // The device installer; null when devices cannot be restarted.
    virtual platform::setupapi::SetupApi* Setup() = 0;
};

// The program's connection to the driver: the driver's program (usbqsd) offers its ports
// and device installer on its control socket, the one of this user's own usbqsd when that
// runs, else the system's. When the socket does not answer, no driver is reachable.
std::unique_ptr<DriverConnection> ConnectToDriver();
// The same through the control socket `socket`.
std::unique_ptr<DriverConnection> ConnectToDriver(const std::filesystem::path& socket);

}  // namespace usbqsc
