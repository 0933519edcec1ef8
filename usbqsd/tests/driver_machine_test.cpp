// The machine the host program and the utility's tests stand on: ports come and go with
// their adapters, the device installer sees them, nothing is left behind.
#include "usbqsd/machine/driver_machine.h"

#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "platform/setupapi/pnp_setup_api.h"
#include "platform/usbsim/bridge_chip.h"

namespace usbqsd {
namespace {

using platform::usbsim::BridgeChip;
using platform::usbsim::ChipVariant;

TEST(DriverMachineTest, PortsFollowTheirAdaptersAndNothingIsLeftBehind) {
    platform::VirtualClock clock;
    auto store = platform::registry::RegistryStore::OpenInMemory();
    DriverMachine machine(clock, *store);
    ASSERT_EQ(machine.LoadStatus(), STATUS_SUCCESS);
    BridgeChip quad(clock, ChipVariant::FourPort);
    BridgeChip dual(clock, ChipVariant::TwoPort);
    platform::setupapi::PnpSetupApi setup(machine.Pnp());

    machine.Plug(quad);
    platform::wdm::DeviceNode* second = machine.Plug(dual);
    auto ports = setup.PresentDevices(platform::setupapi::kPortsClass);
    ASSERT_TRUE(ports.has_value());
    ASSERT_EQ(ports->size(), 6u);
    for (const auto& port : *ports) EXPECT_EQ(port.hardware_ids.front(), kPortHardwareId);
    {
        auto com1 = machine.Ports().Open("COM1");
        ASSERT_NE(com1, nullptr);
        EXPECT_EQ(machine.Ports().Open("com1"), nullptr) << "a port opens once";
    }

    EXPECT_FALSE(setup.RestartDevice("VELQUIN\\QUAD_SERIAL_INTERFACE\\0099"));

    machine.Unplug(second);
    EXPECT_EQ(setup.PresentDevices("ports")->size(), 4u);
    EXPECT_EQ(machine.Shutdown(), STATUS_SUCCESS);
    EXPECT_EQ(machine.LeakReport(), "");
}

}  // namespace
}  // namespace usbqsd
