#include "usbqsd/host/machine_ports.h"

namespace usbqsd::host {
namespace {

constexpr char kSerialDeviceMap[] = "HKLM\\Hardware\\DeviceMap\\SerialComm";
constexpr char kMachineEntry[] = "\\Device\\";

}  // namespace

bool EnterMachinePorts(platform::registry::RegistryStore& store,
                       const platform::ports::PortDiscovery& discovery) {
    using platform::registry::Status;
    const std::vector<platform::ports::PortEntry> ports = discovery.ComPorts();
    return store.Atomically([&] {
        for (const std::string& name : store.ValueNames(kSerialDeviceMap)) {
            if (!name.starts_with(kMachineEntry)) continue;
            if (const Status status = store.DeleteValue(kSerialDeviceMap, name);
                status != Status::Ok) {
                return status;
            }
        }
        for (const platform::ports::PortEntry& port : ports) {
            // Ports of any other kind are not entered.
            if (port.kind != platform::ports::PortKind::Uart) continue;
            const Status status =
                store.SetValue(kSerialDeviceMap, kMachineEntry + port.device.filename().string(),
                               platform::registry::Value(platform::ports::PortName(port)));
            if (status != Status::Ok) return status;
        }
        return Status::Ok;
    }) == Status::Ok;
}

}  // namespace usbqsd::host
