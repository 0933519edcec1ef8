/*
 * Setup calls are answered straight from this process's plug and play manager. Each device listing
 * filters the manager's nodes anew to started ones of the class, and a restart finds the node by
 * instance path and turns the manager's NTSTATUS into a bool.
 */
#include "platform/setupapi/pnp_setup_api.h"

#include <strings.h>

namespace platform::setupapi {

std::optional<std::vector<DeviceInfo>> PnpSetupApi::PresentDevices(std::string_view device_class) {
    std::vector<DeviceInfo> devices;
    for (const wdm::DeviceNode* node : pnp_.Devices()) {
        if (node->State() != wdm::DeviceState::Started) continue;
        const std::string& node_class = node->DeviceClass();
        // Setup classes are named without regard to case.
        if (node_class.size() != device_class.size() ||
            strncasecmp(node_class.c_str(), device_class.data(), device_class.size()) != 0) {
            continue;
        }
        devices.push_back({node->InstancePath(), node->HardwareIds()});
    }
    // This path never answers nullopt; when nothing matches, the list is empty.
    return devices;
}

bool PnpSetupApi::RestartDevice(std::string_view instance_path) {
    wdm::DeviceNode* node = pnp_.FindDevice(instance_path);
    if (node == nullptr) return false;
    return NT_SUCCESS(pnp_.RestartDevice(node));
}

}  // namespace platform::setupapi
