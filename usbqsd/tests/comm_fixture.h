#pragma once
// An adapter whose ports are reached the way programs reach them: through the serial port
// manager stand-in (records, port functions, notifications) and the communications API
// on top of it.
#include <memory>
#include <string>
#include <vector>

#include "platform/commapi/port_manager_comm_api.h"
#include "platform/vcomm/port_manager.h"
#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {

class CommTest : public DriverTest {
protected:
    void SetUp() override;
    void TearDown() override;

    PDO_CONTEXT* Port(int index) { return ports_.at(index); }
    std::string Name(int index) { return Narrow(Port(index)->RegPortName); }
    int Uart(int index) { return Port(index)->UartSelect >> 8; }
    platform::usbsim::BridgeChip& Chip() { return *chips_.back(); }
    // The machine's serial port manager.
    platform::vcomm::PortManager& Manager() { return Machine().Ports(); }

    // Opens the port through the serial port manager; the test keeps the port open.
    platform::vcomm::Port& OpenRecord(int index);
    // Opens the port through the communications API as "\\.\COMn".
    platform::commapi::HANDLE OpenFile(int index);

    platform::wdm::DeviceNode* adapter_ = nullptr;
    std::vector<PDO_CONTEXT*> ports_;
    std::unique_ptr<platform::commapi::CommApi> api_;
    std::vector<std::unique_ptr<platform::vcomm::Port>> records_;
};

}  // namespace usbqsd::testing
