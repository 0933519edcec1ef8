#pragma once
// The utility on the driver: the driver on the kernel stand-in in virtual time with a
// simulated four-port chip plugged in, both programs sharing one registry file through
// stores of their own, and the utility reaching the driver in this process.
#include <functional>
#include <memory>

#include "platform/clock/virtual_clock.h"
#include "platform/usbsim/bridge_chip.h"
#include "usbqsc/devices/in_process_driver.h"
#include "usbqsc/pages/utility_dialog.h"
#include "usbqsc/testing/page_driver.h"
#include "usbqsd/machine/driver_machine.h"

namespace usbqsc::testing {

class UtilityOnDriver {
public:
    // `before_plug` prepares the driver's registry before the chip is plugged in.
    explicit UtilityOnDriver(
        const std::function<void(platform::registry::RegistryStore&)>& before_plug = {});
    ~UtilityOnDriver();
    UtilityOnDriver(const UtilityOnDriver&) = delete;
    UtilityOnDriver& operator=(const UtilityOnDriver&) = delete;

    std::unique_ptr<CUtilityDialog> OpenUtility(MonitorStarter start_monitor = {});
    // The software key of the port named `name`, as the PnP manager made it.
    std::string SoftwareKeyOf(const std::string& name);
    // Unplugs the chip and unloads the driver; what it left behind (empty when nothing).
    std::string Shutdown();

    platform::VirtualClock clock;
    RegistryFile file;  // the utility's store
    std::unique_ptr<platform::registry::RegistryStore> driver_store;
    std::unique_ptr<usbqsd::DriverMachine> machine;
    std::unique_ptr<platform::usbsim::BridgeChip> chip;
    std::unique_ptr<InProcessDriver> driver;
};

}  // namespace usbqsc::testing
