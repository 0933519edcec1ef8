#pragma once
// The device installer's calls on the plug and play manager of this process.
#include "platform/setupapi/setup_api.h"
#include "platform/wdm/pnp_manager.h"

namespace platform::setupapi {

class PnpSetupApi final : public SetupApi {
public:
    // Calls run on the caller's thread at PASSIVE_LEVEL, one at a time with the manager's
    // other plug and play operations.
    explicit PnpSetupApi(wdm::PnpManager& pnp) : pnp_(pnp) {}

    std::optional<std::vector<DeviceInfo>> PresentDevices(std::string_view device_class) override;
    bool RestartDevice(std::string_view instance_path) override;

private:
    wdm::PnpManager& pnp_;
};

}  // namespace platform::setupapi
