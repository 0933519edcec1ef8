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

class DriverMachineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(machine.LoadStatus(), STATUS_SUCCESS); }

    platform::VirtualClock clock;
    std::unique_ptr<platform::registry::RegistryStore> store =
        platform::registry::RegistryStore::OpenInMemory();
    BridgeChip quad{clock, ChipVariant::FourPort};  // outlives the machine that unplugs it
    DriverMachine machine{clock, *store};
    platform::setupapi::PnpSetupApi setup{machine.Pnp()};
};

TEST_F(DriverMachineTest, PortsFollowTheirAdaptersAndNothingIsLeftBehind) {
    BridgeChip dual(clock, ChipVariant::TwoPort);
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

// The device installer's property-change restart: the port device is removed and started
// again on the same device object, keeps its name and place, and is removed properly later.
TEST_F(DriverMachineTest, ARestartedPortKeepsItsNameAndIsRemovedWithItsAdapter) {
    platform::wdm::DeviceNode* adapter = machine.Plug(quad);
    const auto before = setup.PresentDevices(platform::setupapi::kPortsClass);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->size(), 4u);
    const std::string first = before->front().instance_path;

    {
        bool removed = false;
        auto open = machine.Ports().Open("COM1", [&] { removed = true; });
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(setup.RestartDevice(first));
        EXPECT_TRUE(removed) << "an open port hears of its removal";
    }
    const auto after = setup.PresentDevices(platform::setupapi::kPortsClass);
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 4u);
    EXPECT_EQ(after->front().instance_path, first) << "the restarted port keeps its place";
    EXPECT_EQ(machine.Pnp().FindDevice(first)->State(), platform::wdm::DeviceState::Started);

    // The adapter itself restarts too (its ports are made anew and keep their names).
    ASSERT_TRUE(setup.RestartDevice(adapter->InstancePath()));
    EXPECT_EQ(setup.PresentDevices(platform::setupapi::kPortsClass)->size(), 4u);
    ASSERT_TRUE(setup.RestartDevice(first));

    // Once restarted, the port still tells its user when it goes with its adapter.
    bool removed = false;
    auto reopened = machine.Ports().Open("COM1", [&] { removed = true; });
    ASSERT_NE(reopened, nullptr);
    machine.Unplug(adapter);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(reopened->Removed());
    reopened.reset();
    EXPECT_EQ(machine.Shutdown(), STATUS_SUCCESS);
    EXPECT_EQ(machine.LeakReport(), "");
}

}  // namespace
}  // namespace usbqsd
