#include "usbqsd/tests/driver_fixture.h"

#include <algorithm>
#include <cstdio>

#include "platform/wdm/wide_text.h"
#include "usbqsd/drventry.h"

namespace usbqsd::testing {

using platform::usbsim::BridgeChip;
using platform::usbsim::ChipVariant;
using platform::wdm::DeviceNode;

std::string Narrow(PCWSTR text) {
    return platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(text));
}

std::string InstanceKey(int slot) {
    char id[8];
    std::snprintf(id, sizeof(id), "%04d", slot);
    return std::string(kPortsKey) + "\\" + id;
}

DriverTest::DriverTest()
    : store_(platform::registry::RegistryStore::OpenInMemory()),
      kernel_(std::make_unique<platform::wdm::Kernel>(clock_, *store_)) {}

DriverTest::~DriverTest() = default;

void DriverTest::TearDown() {
    while (!plugged_.empty()) Unplug(plugged_.back());
    if (driver_ != nullptr) {
        EXPECT_EQ(kernel_->Pnp().UnloadDriver(driver_), STATUS_SUCCESS);
        driver_ = nullptr;
    }
    kernel_->DrainWorkItems();
    EXPECT_EQ(kernel_->LeakReport(), "");
}

void DriverTest::LoadDriver() {
    ASSERT_EQ(kernel_->Pnp().LoadDriver("usbqsd", DriverEntry, &driver_), STATUS_SUCCESS);
    kernel_->Pnp().Install("USB\\VID_2F5A&PID_0004", "MultiportSerial", driver_);
    kernel_->Pnp().Install("USB\\VID_2F5A&PID_0002", "MultiportSerial", driver_);
    kernel_->Pnp().Install("VELQUIN\\QUAD_SERIAL_INTERFACE", "Ports", nullptr);
}

BridgeChip& DriverTest::NewChip(ChipVariant variant) {
    chips_.push_back(std::make_unique<BridgeChip>(clock_, variant));
    return *chips_.back();
}

DeviceNode* DriverTest::Plug(BridgeChip& chip) {
    DeviceNode* adapter = kernel_->Usb().Plug(chip);
    kernel_->DrainWorkItems();
    plugged_.push_back(adapter);
    return adapter;
}

void DriverTest::Unplug(DeviceNode* adapter) {
    kernel_->Usb().Unplug(adapter);
    kernel_->DrainWorkItems();
    plugged_.erase(std::remove(plugged_.begin(), plugged_.end(), adapter), plugged_.end());
}

DeviceNode* DriverTest::PlugAdapter(ChipVariant variant) {
    LoadDriver();
    return Plug(NewChip(variant));
}

FDO_CONTEXT* DriverTest::Adapter(DeviceNode* adapter) {
    return FdoContextOf(adapter->TopOfStack());
}

std::vector<PDO_CONTEXT*> DriverTest::Ports(DeviceNode* adapter) {
    std::vector<PDO_CONTEXT*> ports;
    FDO_CONTEXT* fdo = Adapter(adapter);
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList; entry = entry->Flink) {
        ports.push_back(CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink));
    }
    return ports;
}

std::string DriverTest::RegString(const std::string& key, const std::string& name) {
    std::string value;
    return store_->GetString(key, name, &value) == platform::registry::Status::Ok ? value
                                                                                  : "<missing>";
}

}  // namespace usbqsd::testing
