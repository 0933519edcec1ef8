#pragma once
// The device installer's calls on a running driver host, for other processes, through its
// control socket: the present devices of a setup class and the restart of one device,
// carried out by the host's plug and play manager. A host that cannot be reached gives no
// device set and restarts nothing.
#include <filesystem>
#include <mutex>

#include "platform/control/control_client.h"
#include "platform/setupapi/setup_api.h"

namespace platform::control {

class RemoteSetupApi final : public setupapi::SetupApi {
public:
    // The control socket of the host; by default rundir::HostControlSocket().
    explicit RemoteSetupApi(std::filesystem::path socket = {});

    std::optional<std::vector<setupapi::DeviceInfo>> PresentDevices(
        std::string_view device_class) override;
    bool RestartDevice(std::string_view instance_path) override;

private:
    std::mutex mutex_;
    ControlClient client_;
};

}  // namespace platform::control
