#include "usbqsc/devices/driver_connection.h"

namespace usbqsc {

namespace {

class NoDriver final : public DriverConnection {
public:
    bool Reachable() const override { return false; }
    platform::commapi::CommApi* Comm() override { return nullptr; }
    platform::setupapi::SetupApi* Setup() override { return nullptr; }
};

}  // namespace

std::unique_ptr<DriverConnection> ConnectToDriver() {
    return std::make_unique<NoDriver>();
}

}  // namespace usbqsc
