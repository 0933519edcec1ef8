/*
 * Builds the driver side on a registry store opened on the shared file, plugs the simulated chip
 * into the driver machine, and connects the utility's in-process driver to the machine's ports and
 * plug and play manager. Shutdown tears this down in reverse and returns the machine's leak
 * report, running at most once.
 */
#include "tests/usbqsc_driver/driver_fixture.h"

#include "usbqsc/rules/adapter_ports.h"

namespace usbqsc::testing {

UtilityOnDriver::UtilityOnDriver(
    const std::function<void(platform::registry::RegistryStore&)>& before_plug) {
    std::string error;
    driver_store = platform::registry::RegistryStore::Open(file.Path(), &error);
    // before_plug runs on the driver's store before the machine exists and the chip is plugged, so
    // whatever it writes is already there when the ports come up.
    if (before_plug) before_plug(*driver_store);
    machine = std::make_unique<usbqsd::DriverMachine>(clock, *driver_store);
    chip = std::make_unique<platform::usbsim::BridgeChip>(clock);
    machine->Plug(*chip);
    driver = std::make_unique<InProcessDriver>(machine->Ports(), machine->Pnp());
}

UtilityOnDriver::~UtilityOnDriver() { Shutdown(); }

std::unique_ptr<CUtilityDialog> UtilityOnDriver::OpenUtility(MonitorStarter start_monitor) {
    return std::make_unique<CUtilityDialog>(
        UtilityServices{file.Store(), *driver, std::move(start_monitor)});
}

std::string UtilityOnDriver::SoftwareKeyOf(const std::string& name) {
    std::string key;
    FindPortSoftwareKey(file.Store(), name, &key);
    return key;
}

std::string UtilityOnDriver::Shutdown() {
    // A second call finds machine null and returns an empty report, so the destructor does nothing
    // after an explicit Shutdown.
    if (!machine) return "";
    driver.reset();
    machine->Shutdown();
    std::string leaks = machine->LeakReport();
    machine.reset();
    return leaks;
}

}  // namespace usbqsc::testing
