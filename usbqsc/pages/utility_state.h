#pragma once
// What the pages of the utility share: the process-wide state (one window thread) and the
// services the program was started with.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/registry/registry_store.h"
#include "usbqsc/devices/driver_connection.h"
#include "usbqsc/rules/advanced_settings.h"
#include "usbqsc/rules/global_settings.h"

namespace usbqsc {

inline constexpr char kRegistryCorrupted[] = "Registry corrupted! Please Reinstall the Software!";
inline constexpr char kNoPorts[] = "No USB-Serial Ports!";

struct UtilityState {
    // The last port scan found at least one adapter port.
    bool PortsPresent = false;
    // The port chosen on the Configuration page (up to 9 characters): the one tested.
    std::string SelectedPortName;
    // The first entry of the Configuration page's port list at start-up (up to 11
    // characters): the port whose key holds the Global page's bits.
    std::string FirstPortName;
    // Low bytes of DeviceControlReg0..2 as last read by the Advanced or Global page.
    std::array<std::uint8_t, 3> DeviceControlCache{};
    // The edited and stored copies of the Advanced and Global pages.
    AdvancedSettings AdvancedEdited, AdvancedStored;
    GlobalSettings GlobalEdited, GlobalStored;
};

// Starts the driver's debug monitor without waiting for it; false with a reason when it
// cannot be started.
using MonitorStarter = std::function<bool(QString* reason)>;

struct UtilityServices {
    platform::registry::RegistryStore& registry;
    DriverConnection& driver;
    MonitorStarter start_monitor;
};

}  // namespace usbqsc
