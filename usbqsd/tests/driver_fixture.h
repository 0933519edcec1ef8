#pragma once
// A machine for the driver's tests: the driver machine (kernel stand-in, the driver loaded
// and installed for both adapter variants, the serial port manager) on a virtual clock with
// an in-memory registry, and simulated adapters plugged into its USB bus. Tear-down unplugs
// every adapter, unloads the driver and fails the test on anything the driver left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/registry/registry_store.h"
#include "platform/usbsim/bridge_chip.h"
#include "platform/wdm/kernel.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/machine/driver_machine.h"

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

    // Boots a machine with the driver loaded (after a previous one was shut down and
    // checked for leaks); registry values set before take effect at the load.
    void LoadDriver();
    // Unplugs every adapter and unloads the driver; the kernel stays for inspection.
    void UnloadDriver();
    platform::usbsim::BridgeChip& NewChip(
        platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort);
    // Plugs the chip in (enumeration, start, ports) and returns the adapter's node.
    platform::wdm::DeviceNode* Plug(platform::usbsim::UsbDevice& chip);
    void Unplug(platform::wdm::DeviceNode* adapter);
    // Loads the driver and plugs in one adapter of `variant`.
    platform::wdm::DeviceNode* PlugAdapter(
        platform::usbsim::ChipVariant variant = platform::usbsim::ChipVariant::FourPort);

    static FDO_CONTEXT* Adapter(platform::wdm::DeviceNode* adapter);
    // The adapter's ports in creation order.
    static std::vector<PDO_CONTEXT*> Ports(platform::wdm::DeviceNode* adapter);

    std::string RegString(const std::string& key, const std::string& name);
    // The machine of the latest LoadDriver().
    DriverMachine& Machine() { return *machine_; }
    platform::wdm::Kernel& Kernel() { return machine_->Kernel(); }
    platform::wdm::DebugSink& Debug() { return Kernel().Debug(); }

    platform::VirtualClock clock_;
    std::unique_ptr<platform::registry::RegistryStore> store_;
    // Declared before the machine, which unplugs them when it goes.
    std::vector<std::unique_ptr<platform::usbsim::BridgeChip>> chips_;
    std::unique_ptr<DriverMachine> machine_;

private:
    // Shuts the machine down and expects nothing left behind.
    void ShutDownMachine();
};

}  // namespace usbqsd::testing
