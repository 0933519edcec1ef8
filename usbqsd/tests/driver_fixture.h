#pragma once
// A machine for the driver's tests: the kernel stand-in on a virtual clock with an
// in-memory registry, the driver loaded by the PnP manager, and simulated adapters plugged
// into the USB bus. Tear-down unplugs every adapter, unloads the driver and fails the test
// on anything the driver left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/registry/registry_store.h"
#include "platform/usbsim/bridge_chip.h"
#include "platform/wdm/kernel.h"
#include "usbqsd/devobjs.h"

namespace usbqsd::testing {

// Store paths of the keys the driver uses.
inline constexpr char kPortsKey[] = "HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE";
inline constexpr char kSerialMap[] = "HKLM\\Hardware\\DeviceMap\\SerialComm";

std::string Narrow(PCWSTR text);
std::string InstanceKey(int slot);

class DriverTest : public ::testing::Test {
protected:
    DriverTest();
    ~DriverTest() override;
    void TearDown() override;

    // Loads the driver and installs it for both adapter variants; the ports run raw.
    void LoadDriver();
    platform::usbsim::BridgeChip& NewChip(
        platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort);
    // Plugs the chip in (enumeration, start, ports) and returns the adapter's node.
    platform::wdm::DeviceNode* Plug(platform::usbsim::BridgeChip& chip);
    void Unplug(platform::wdm::DeviceNode* adapter);
    // Loads the driver and plugs in one adapter of `variant`.
    platform::wdm::DeviceNode* PlugAdapter(
        platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort);

    static FDO_CONTEXT* Adapter(platform::wdm::DeviceNode* adapter);
    // The adapter's ports in creation order.
    static std::vector<PDO_CONTEXT*> Ports(platform::wdm::DeviceNode* adapter);

    std::string RegString(const std::string& key, const std::string& name);
    platform::wdm::DebugSink& Debug() { return kernel_->Debug(); }

    platform::VirtualClock clock_;
    std::unique_ptr<platform::registry::RegistryStore> store_;
    std::vector<std::unique_ptr<platform::usbsim::BridgeChip>> chips_;
    std::unique_ptr<platform::wdm::Kernel> kernel_;
    PDRIVER_OBJECT driver_ = nullptr;
    std::vector<platform::wdm::DeviceNode*> plugged_;
};

}  // namespace usbqsd::testing
