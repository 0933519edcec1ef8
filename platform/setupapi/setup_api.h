#pragma once
// What programs ask of the machine's device installer: the present devices of a setup class
// with their hardware IDs, and the restart of one device after its properties changed (the
// property change that makes a driver start the device afresh and read its settings again).
//
// Implementations: the plug and play manager of this process, or the driver host's control
// socket for programs outside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::setupapi {

// The setup class of serial and parallel ports.
inline constexpr std::string_view kPortsClass = "Ports";

struct DeviceInfo {
    std::string instance_path;              // "<device ID>\<instance ID>"
    std::vector<std::string> hardware_ids;  // in the device's own order

    bool operator==(const DeviceInfo&) const = default;
};

class SetupApi {
public:
    virtual ~SetupApi() = default;

    // The present (started) devices of `device_class`, in enumeration order; nullopt when the
    // set cannot be had.
    virtual std::optional<std::vector<DeviceInfo>> PresentDevices(
        std::string_view device_class) = 0;
    // Restarts the device after a property change of global scope: it is removed and, as its
    // bus still reports it, started afresh. False when there is no such device, a driver
    // refused the removal, or it did not start again.
    virtual bool RestartDevice(std::string_view instance_path) = 0;
};

}  // namespace platform::setupapi
