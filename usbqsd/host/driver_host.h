#pragma once
// The driver as a running service: the kernel stand-in in real time with the driver loaded,
// the simulated adapters plugged in, every port published as a pseudo-terminal in the run
// dir, and the control socket there. Plug and play work (plugging, unplugging, the device
// installer's calls, keeping the publications in step) runs one operation at a time.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/control/control_server.h"
#include "platform/ptyports/port_publisher.h"
#include "platform/registry/registry_store.h"
#include "usbqsd/host/debug_fan_out.h"
#include "usbqsd/host/simulated_adapter.h"
#include "usbqsd/machine/driver_machine.h"

namespace usbqsd::host {

struct HostSetup {
    std::filesystem::path run_dir;
    // Where the machine's serial devices are: the numbers of its on-board UARTs are kept
    // from the driver's port names (an empty folder: none are).
    std::filesystem::path serial_devices = "/dev";
    std::vector<AdapterSpec> adapters;
    double emulator_speed = 1.0;
    // Messages of the host and the driver's debug output, one line each.
    std::function<void(std::string_view line)> log;
};

class DriverHost final : public platform::control::ControlService {
public:
    DriverHost(platform::Clock& clock, platform::registry::RegistryStore& registry,
               HostSetup setup);
    ~DriverHost() override;

    // Loads the driver, plugs the adapters in, publishes their ports and opens the control
    // socket. Throws std::runtime_error with the reason.
    void Start();
    // Ends every publication (programs see hang-up) and the control socket, takes the
    // adapters out and unloads the driver. Returns what the driver left behind (empty when
    // nothing).
    std::string Shutdown();

    // ControlService
    std::unique_ptr<platform::control::ControlSession> Open(
        const platform::control::PeerCredentials& peer) override;

private:
    friend class HostSession;
    struct Adapter {
        std::unique_ptr<SimulatedAdapter> simulated;
        platform::wdm::DeviceNode* node = nullptr;  // null while unplugged
    };

    void Log(std::string_view line) const;
    // Under pnp_: the publications follow the ports the machine has now.
    void Republish();
    // The control socket's calls.
    bool Acquire(const std::string& port);
    void Release(const std::string& port);
    platform::control::Response ServeSetup(const platform::control::Request& request);
    platform::control::Response ServeAdapters(const platform::control::Request& request);

    platform::Clock& clock_;
    platform::registry::RegistryStore& registry_;
    HostSetup setup_;
    gid_t group_ = static_cast<gid_t>(-1);  // the run dir's, for the ports and the socket
    DebugFanOut debug_;
    std::mutex pnp_;
    DriverMachine machine_;
    std::vector<Adapter> adapters_;
    std::unique_ptr<platform::ptyports::PortPublisher> publisher_;
    std::unique_ptr<platform::control::ControlServer> control_;
    std::atomic<bool> shutting_down_{false};
};

}  // namespace usbqsd::host
