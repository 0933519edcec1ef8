#pragma once
// The driver on the kernel stand-in, as a machine runs it: the kernel with its plug and play
// manager and USB bus over a registry store, the driver loaded and installed for both
// adapter variants (its port devices in class "Ports"), the serial port manager on the
// driver's port functions, and adapters plugged in and out at will. The driver's host
// program, the tests and the benchmarks stand on it; it holds no test framework.
//
// Plug, Unplug and Shutdown run on one thread at a time, never on the kernel's worker. The
// serial port manager may be used from any other thread; its opens and closes wait while
// adapters come and go (PortManager::OpenLock).
#include <memory>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/registry/registry_store.h"
#include "platform/usbsim/usb_device.h"
#include "platform/vcomm/port_manager.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/pnp_manager.h"

namespace usbqsd {

// USB identities of the four- and two-port adapters, and the hardware ID of their ports.
inline constexpr char kQuadAdapterId[] = "USB\\VID_2F5A&PID_0004";
inline constexpr char kDualAdapterId[] = "USB\\VID_2F5A&PID_0002";
inline constexpr char kPortHardwareId[] = "VELQUIN\\QUAD_SERIAL_INTERFACE";
// Name of the driver's device block, through which the serial port manager finds it.
inline constexpr char kDeviceBlockName[] = "USBQSD";

class DriverMachine {
public:
    // Boots the kernel and loads the driver; LoadStatus() tells whether DriverEntry succeeded.
    DriverMachine(platform::Clock& clock, platform::registry::RegistryStore& store);
    // Shuts down if that was not done.
    ~DriverMachine();
    DriverMachine(const DriverMachine&) = delete;
    DriverMachine& operator=(const DriverMachine&) = delete;

    NTSTATUS LoadStatus() const { return load_status_; }

    // Plugs `chip` in and lets the system settle (adapter started, its ports created and
    // named). The chip must stay alive until it is unplugged. Null when the driver is not
    // loaded.
    platform::wdm::DeviceNode* Plug(platform::usbsim::UsbDevice& chip);
    // Pulls the adapter out (its ports go by surprise) and lets the system settle.
    void Unplug(platform::wdm::DeviceNode* adapter);
    // The adapters plugged in, in plugging order.
    const std::vector<platform::wdm::DeviceNode*>& Adapters() const { return adapters_; }

    // Unplugs every adapter and unloads the driver; returns the unload's status. Afterwards
    // LeakReport() lists whatever the driver left behind (empty when nothing).
    NTSTATUS Shutdown();
    std::string LeakReport() const { return kernel_->LeakReport(); }

    platform::wdm::Kernel& Kernel() { return *kernel_; }
    platform::wdm::PnpManager& Pnp() { return kernel_->Pnp(); }
    platform::vcomm::PortManager& Ports() { return *ports_; }
    PDRIVER_OBJECT Driver() const { return driver_; }

private:
    std::unique_ptr<platform::wdm::Kernel> kernel_;
    PDRIVER_OBJECT driver_ = nullptr;
    NTSTATUS load_status_ = STATUS_UNSUCCESSFUL;
    std::unique_ptr<platform::vcomm::PortManager> ports_;
    std::vector<platform::wdm::DeviceNode*> adapters_;
};

}  // namespace usbqsd
