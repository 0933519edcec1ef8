#pragma once
// Giving an adapter port a new COM name: the driver is told the name on the open port, the
// serial device map and the port's instance key are brought in line, and the port's
// device is restarted through the device installer.
#include <string>
#include <string_view>

#include "platform/commapi/comm_api.h"
#include "platform/registry/registry_store.h"
#include "platform/setupapi/setup_api.h"

namespace usbqsc {

// The driver's control code that renames an open port.
inline constexpr platform::commapi::DWORD IOCTL_SERIAL_COM_CHANGE_VELQUIN = 0x41;
// The friendly name of a port is this followed by its COM name.
inline constexpr char kFriendlyNamePrefix[] = "High-Speed USB Serial Port ";
// The hardware ID (a prefix of it) of the adapter's port devices.
inline constexpr char kPortHardwareId[] = "VELQUIN\\QUAD_SERIAL_INTERFACE";

enum class RenameOutcome {
    Renamed,    // the driver took the new name; the registry followed
    NotOpened,  // the port could not be opened (in use, or no such port): nothing changed
    Refused,    // the driver refused the name: nothing changed
};

// RenameComPort: opens `current` (null `comm`: no driver reachable, so it cannot be
// opened), sends the new name, closes the port, and only when the driver took the name
// sets the serial device map value `new_name` (then deletes the one named `current`) and
// PORTNAME and FRIENDLYNAME of the first instance key whose PORTNAME is `current`. Registry
// writes that fail are not reported.
RenameOutcome RenameComPort(platform::commapi::CommApi* comm,
                            platform::registry::RegistryStore& store, const std::string& current,
                            const std::string& new_name);

// RestartAdapterDevice: the property-change restart of the adapter's port device whose
// instance path (device ID and instance ID) is `instance_path`, looked for among the
// present devices of the Ports class by hardware ID. False when it is not there or did not
// restart.
bool RestartAdapterDevice(platform::setupapi::SetupApi* setup, std::string_view instance_path);

// The instance path of an instance key path ("HKLM\Enum\A\B\0001" gives "A\B\0001").
std::string InstancePathOfKey(std::string_view instance_key);

}  // namespace usbqsc
