/*
 * Runs the driver machine as a service. Start checks that the driver loaded, sends its debug
 * output to the log and the fan-out, records the machine's own UARTs in the registry, plugs each
 * simulated adapter, publishes the started ports and opens the control socket last. The socket's
 * sessions are HostSession objects, which hand each request to the comm API server, the setup API
 * or the adapter calls. Those calls, Acquire and Republish all run under pnp_. Shutdown tears
 * these pieces down in the reverse order.
 */
#include "usbqsd/host/driver_host.h"

#include <sys/stat.h>

#include <stdexcept>

#include "platform/commapi/port_manager_comm_api.h"
#include "platform/control/comm_api_server.h"
#include "platform/control/setup_api_server.h"
#include "platform/rundir/run_dir.h"
#include "platform/setupapi/pnp_setup_api.h"
#include "usbqsd/host/machine_ports.h"

namespace usbqsd::host {

using platform::control::Op;
using platform::control::Request;
using platform::control::Response;

// One control connection.
class HostSession final : public platform::control::ControlSession {
public:
    // The comm server's acquire and release hooks go through the host, so an open over the socket
    // fails while the publisher reports the port in use.
    explicit HostSession(DriverHost& host)
        : host_(host),
          api_(host.machine_.Ports()),
          comm_(api_, {.acquire = [&host](const std::string& port) { return host.Acquire(port); },
                       .release = [&host](const std::string& port) { host.Release(port); }}) {}

    Response Handle(const Request& request) override {
        // Comm API operations are checked first, then setup operations, then the debug
        // subscription; anything else reaches ServeAdapters, which answers unknown operations with
        // ERROR_INVALID_PARAMETER.
        if (platform::control::CommApiServer::Serves(request.op)) return comm_.Serve(request);
        if (platform::control::ServesSetup(request.op)) return host_.ServeSetup(request);
        if (request.op == Op::SubscribeDebug) {
            Response response;
            response.op = request.op;
            std::lock_guard lock(mutex_);
            // After Abandon no subscription is made, so a late SubscribeDebug answers not ok
            // instead of leaving a subscription that End never reaches.
            if (!abandoned_) debug_ = host_.debug_.Subscribe();
            response.ok = debug_ != nullptr;
            return response;
        }
        return host_.ServeAdapters(request);
    }

    bool NextDebugLine(std::string& line) override {
        // The pointer is copied under the lock and Next waits outside it, so Abandon can still
        // take mutex_ and call End to wake a waiting reader.
        std::shared_ptr<DebugSubscription> debug;
        {
            std::lock_guard lock(mutex_);
            debug = debug_;
        }
        return debug != nullptr && debug->Next(line);
    }

    void Abandon() override {
        api_.Abandon();
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        // End makes a reader blocked in NextDebugLine return false.
        if (debug_) debug_->End();
    }

private:
    DriverHost& host_;
    platform::commapi::PortManagerCommApi api_;
    platform::control::CommApiServer comm_;
    std::mutex mutex_;
    bool abandoned_ = false;
    std::shared_ptr<DebugSubscription> debug_;
};

DriverHost::DriverHost(platform::Clock& clock, platform::registry::RegistryStore& registry,
                       HostSetup setup)
    : clock_(clock), registry_(registry), setup_(std::move(setup)), machine_(clock, registry) {}

DriverHost::~DriverHost() {
    // Shutdown runs its teardown only once, so destroying a host that was already shut down only
    // produces the leak report again.
    Shutdown();
}

void DriverHost::Log(std::string_view line) const {
    if (setup_.log) setup_.log(line);
}

void DriverHost::Start() {
    if (!NT_SUCCESS(machine_.LoadStatus())) {
        throw std::runtime_error("the driver did not load (DriverEntry failed)");
    }
    // Each kernel debug line goes both to the host's log and to every control-socket subscriber.
    machine_.Kernel().Debug().Forward([this](std::string_view line) {
        Log(line);
        debug_.Publish(line);
    });
    machine_.Kernel().RunInRealTime();
    // Before any port of the driver takes a name.
    if (!EnterMachinePorts(registry_, platform::ports::PortDiscovery({.dev = setup_.serial_devices,
                                                                      .published = {},
                                                                      .port_map = {},
                                                                      .user_published = {}}))) {
        // A failure here is only logged, and the host goes on starting.
        Log("usbqsd: the machine's serial ports could not be entered in the registry: " +
            registry_.LastError());
    }
    struct stat status {};
    // If the run dir cannot be read, group_ keeps its initial value.
    if (::stat(setup_.run_dir.c_str(), &status) == 0) group_ = status.st_gid;
    for (const AdapterSpec& spec : setup_.adapters) {
        adapters_.push_back(
            {std::make_unique<SimulatedAdapter>(clock_, spec, setup_.emulator_speed), nullptr});
    }
    publisher_ = std::make_unique<platform::ptyports::PortPublisher>(
        machine_.Ports(),
        platform::ptyports::PublishOptions{
            .run_dir = setup_.run_dir, .group = group_, .log = [this](const std::string& message) {
                Log("usbqsd: " + message);
            }});
    {
        // Republish dereferences publisher_, so the publisher has to exist before this block runs.
        std::lock_guard lock(pnp_);
        for (Adapter& adapter : adapters_) adapter.node = machine_.Plug(adapter.simulated->Chip());
        Republish();
    }
    // The socket opens last, so no session can reach Acquire, ServeSetup or ServeAdapters before
    // the adapters are plugged in and published.
    control_ = std::make_unique<platform::control::ControlServer>(
        platform::rundir::ControlSocketPath(setup_.run_dir), group_, *this,
        [this](const std::string& message) { Log("usbqsd: " + message); });
}

std::string DriverHost::Shutdown() {
    // Only the first caller sees false from exchange and tears down; any later call just returns
    // the leak report again.
    if (shutting_down_.exchange(true)) return machine_.LeakReport();
    // The socket goes first, so no session calls into the publisher or the machine while they are
    // being torn down.
    control_.reset();
    publisher_.reset();
    std::lock_guard lock(pnp_);
    machine_.Shutdown();
    // Clearing the nodes makes a later ListAdapters report every adapter as unplugged.
    for (Adapter& adapter : adapters_) adapter.node = nullptr;
    return machine_.LeakReport();
}

void DriverHost::Republish() {
    std::vector<std::string> names;
    // Only started devices of the ports class are published, and only when their PORTNAME is COM
    // followed by at least one character; "COM" alone or "LPT1" is skipped.
    for (const platform::wdm::DeviceNode* node : machine_.Pnp().Devices()) {
        if (node->State() != platform::wdm::DeviceState::Started ||
            node->DeviceClass() != platform::setupapi::kPortsClass) {
            continue;
        }
        // The name the driver gave the port (it answers to no other at open).
        std::string name;
        if (machine_.Kernel().Registry().GetString(node->InstanceKey(), "PORTNAME", &name) ==
                platform::registry::Status::Ok &&
            name.starts_with("COM") && name.size() > 3) {
            names.push_back(name);
        }
    }
    publisher_->PublishOnly(names);
}

bool DriverHost::Acquire(const std::string& port) {
    std::lock_guard lock(pnp_);
    // With no publisher the open is allowed; otherwise every lend result except InUse counts as
    // acquired.
    return publisher_ == nullptr || publisher_->Lend(port) != platform::ptyports::LendResult::InUse;
}

void DriverHost::Release(const std::string& port) {
    // Releases that arrive during shutdown are dropped.
    if (shutting_down_) return;
    std::lock_guard lock(pnp_);
    if (publisher_ != nullptr) publisher_->Return(port);
}

Response DriverHost::ServeSetup(const Request& request) {
    std::lock_guard lock(pnp_);
    platform::setupapi::PnpSetupApi setup(machine_.Pnp());
    if (request.op != Op::RestartDevice) return platform::control::ServeSetup(setup, request);
    // A port held open here would keep its adapter from stopping.
    const std::vector<std::string> lent = publisher_->LendIdle();
    Response response;
    {
        std::lock_guard no_opens(machine_.Ports().OpenLock());
        response = platform::control::ServeSetup(setup, request);
    }
    for (const std::string& port : lent) publisher_->Return(port);
    Republish();
    return response;
}

Response DriverHost::ServeAdapters(const Request& request) {
    Response response;
    response.op = request.op;
    std::lock_guard lock(pnp_);
    // Each entry gives the adapter's spec text and whether it is plugged in now.
    if (request.op == Op::ListAdapters) {
        for (const Adapter& adapter : adapters_) {
            response.adapters.push_back({adapter.simulated->Spec().text, adapter.node != nullptr});
        }
        return response;
    }
    if (request.op != Op::PlugAdapter && request.op != Op::UnplugAdapter) {
        response.ok = false;
        response.error = platform::commapi::ERROR_INVALID_PARAMETER;
        return response;
    }
    response.ok = false;
    // request.value indexes adapters_ directly; with two adapters, a value of 2 gets "there is no
    // adapter 2".
    if (request.value >= adapters_.size()) {
        response.text = "there is no adapter " + std::to_string(request.value);
        return response;
    }
    Adapter& adapter = adapters_[request.value];
    // Plugging in a plugged adapter, or unplugging an unplugged one, answers not ok with a reason
    // and changes nothing. Only a real change republishes.
    if (request.op == Op::PlugAdapter) {
        if (adapter.node != nullptr) {
            response.text = "the adapter is plugged in already";
            return response;
        }
        adapter.node = machine_.Plug(adapter.simulated->Chip());
    } else {
        if (adapter.node == nullptr) {
            response.text = "the adapter is not plugged in";
            return response;
        }
        machine_.Unplug(adapter.node);
        adapter.node = nullptr;
    }
    Republish();
    response.ok = true;
    return response;
}

std::unique_ptr<platform::control::ControlSession> DriverHost::Open(
    const platform::control::PeerCredentials&) {
    // The peer's credentials are not consulted; each connection gets its own session.
    return std::make_unique<HostSession>(*this);
}

}  // namespace usbqsd::host
