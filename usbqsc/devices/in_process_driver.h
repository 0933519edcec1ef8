#pragma once
// The driver running in this process on the kernel stand-in: its serial port manager
// through the communications API, and its plug and play manager as the device installer.
#include "platform/commapi/port_manager_comm_api.h"
#include "platform/setupapi/pnp_setup_api.h"
#include "usbqsc/devices/driver_connection.h"

namespace usbqsc {

class InProcessDriver final : public DriverConnection {
public:
    InProcessDriver(platform::vcomm::PortManager& ports, platform::wdm::PnpManager& pnp)
        : comm_(ports), setup_(pnp) {}

    bool Reachable() const override { return true; }
    platform::commapi::CommApi* Comm() override { return &comm_; }
    platform::setupapi::SetupApi* Setup() override { return &setup_; }

private:
    platform::commapi::PortManagerCommApi comm_;
    platform::setupapi::PnpSetupApi setup_;
};

}  // namespace usbqsc
