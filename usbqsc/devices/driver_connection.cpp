/*
 * Decides how the utility reaches the driver. A probe connection to the control socket chooses
 * between a connection whose communications and setup APIs talk to that socket and one that
 * reports the driver unreachable.
 */
#include "usbqsc/devices/driver_connection.h"

#include "platform/control/control_client.h"
#include "platform/control/remote_comm_api.h"
#include "platform/control/remote_setup_api.h"
#include "platform/rundir/run_dir.h"

namespace usbqsc {

namespace {

// Stands for an absent driver; callers get null from Comm() and Setup() and must check for it.
class NoDriver final : public DriverConnection {
public:
    bool Reachable() const override { return false; }
    platform::commapi::CommApi* Comm() override { return nullptr; }
    platform::setupapi::SetupApi* Setup() override { return nullptr; }
};

// The driver's program in another process, through its control socket.
class RunningDriver final : public DriverConnection {
public:
    // Both remote APIs are built on the same socket path and live as long as this object, which
    // owns them.
    explicit RunningDriver(const std::filesystem::path& socket) : comm_(socket), setup_(socket) {}

    bool Reachable() const override { return true; }
    platform::commapi::CommApi* Comm() override { return &comm_; }
    platform::setupapi::SetupApi* Setup() override { return &setup_; }

private:
    platform::control::RemoteCommApi comm_;
    platform::control::RemoteSetupApi setup_;
};

}  // namespace

std::unique_ptr<DriverConnection> ConnectToDriver() {
    // The socket comes from the run directory's host control socket.
    return ConnectToDriver(platform::rundir::HostControlSocket());
}

std::unique_ptr<DriverConnection> ConnectToDriver(const std::filesystem::path& socket) {
    // The probe only checks that the socket accepts a connection; it is discarded on return, and
    // RunningDriver gets the path, not this client.
    platform::control::ControlClient probe(socket);
    if (!probe.Connect()) return std::make_unique<NoDriver>();
    return std::make_unique<RunningDriver>(socket);
}

}  // namespace usbqsc
