#include "usbqsd/machine/driver_machine.h"

#include <algorithm>

#include "usbqsd/drventry.h"

namespace usbqsd {

DriverMachine::DriverMachine(platform::Clock& clock, platform::registry::RegistryStore& store)
    : kernel_(std::make_unique<platform::wdm::Kernel>(clock, store)) {
    load_status_ = kernel_->Pnp().LoadDriver("usbqsd", DriverEntry, &driver_);
    // On a failed load driver_ stays null and ports_ is never created, so Plug returns null before
    // it touches ports_.
    if (!NT_SUCCESS(load_status_)) return;
    kernel_->Pnp().Install(kQuadAdapterId, "MultiportSerial", driver_);
    kernel_->Pnp().Install(kDualAdapterId, "MultiportSerial", driver_);
    kernel_->Pnp().Install(kPortHardwareId, "Ports", nullptr);
    ports_ = std::make_unique<platform::vcomm::PortManager>(*kernel_, kDeviceBlockName);
}

DriverMachine::~DriverMachine() {
    if (driver_ != nullptr) Shutdown();
}

platform::wdm::DeviceNode* DriverMachine::Plug(platform::usbsim::UsbDevice& chip) {
    if (driver_ == nullptr) return nullptr;
    std::lock_guard no_opens(ports_->OpenLock());
    platform::wdm::DeviceNode* adapter = kernel_->Usb().Plug(chip);
    kernel_->DrainWorkItems();
    adapters_.push_back(adapter);
    return adapter;
}

void DriverMachine::Unplug(platform::wdm::DeviceNode* adapter) {
    const auto it = std::find(adapters_.begin(), adapters_.end(), adapter);
    if (it == adapters_.end()) return;
    std::lock_guard no_opens(ports_->OpenLock());
    adapters_.erase(it);
    kernel_->Usb().Unplug(adapter);
    kernel_->DrainWorkItems();
}

NTSTATUS DriverMachine::Shutdown() {
    while (!adapters_.empty()) Unplug(adapters_.back());
    if (driver_ == nullptr) return STATUS_SUCCESS;
    const NTSTATUS status = kernel_->Pnp().UnloadDriver(driver_);
    // driver_ is cleared only after a successful unload, so the destructor tries Shutdown again
    // when this unload failed.
    if (NT_SUCCESS(status)) driver_ = nullptr;
    kernel_->DrainWorkItems();
    return status;
}

}  // namespace usbqsd
