/*
 * Runs the DriverTest fixture. Each LoadDriver builds a DriverMachine over the fixture's own clock
 * and in-memory registry, so values a test stores before the call shape that load. Chips are kept
 * in chips_, apart from the machine. Plug and Unplug forward to the current machine, and Adapter
 * and Ports read the driver's adapter context and its list of port contexts. Whenever a machine is
 * shut down, whether in the next LoadDriver or in TearDown, the test expects STATUS_SUCCESS and an
 * empty leak report.
 */
#include "usbqsd/tests/driver_fixture.h"

#include <cstdio>

#include "platform/wdm/wide_text.h"

namespace usbqsd::testing {

using platform::usbsim::BridgeChip;
using platform::usbsim::ChipVariant;
using platform::wdm::DeviceNode;

std::string Narrow(PCWSTR text) {
    return platform::wdm::Utf16ToUtf8(platform::wdm::ViewOf(text));
}

// The slot is zero-padded to four digits: slot 3 gives kPortsKey + "\\0003".
std::string InstanceKey(int slot) {
    char id[8];
    std::snprintf(id, sizeof(id), "%04d", slot);
    return std::string(kPortsKey) + "\\" + id;
}

DriverTest::DriverTest() : store_(platform::registry::RegistryStore::OpenInMemory()) {}

DriverTest::~DriverTest() = default;

void DriverTest::TearDown() {
    if (machine_ != nullptr) ShutDownMachine();
}

void DriverTest::ShutDownMachine() {
    EXPECT_EQ(machine_->Shutdown(), STATUS_SUCCESS);
    EXPECT_EQ(machine_->LeakReport(), "");
}

void DriverTest::LoadDriver() {
    // The old machine is leak-checked before it is dropped, so one test can reload with changed
    // registry values.
    if (machine_ != nullptr) {
        ShutDownMachine();
        machine_.reset();
    }
    machine_ = std::make_unique<DriverMachine>(clock_, *store_);
    ASSERT_EQ(machine_->LoadStatus(), STATUS_SUCCESS);
}

void DriverTest::UnloadDriver() {
    EXPECT_EQ(machine_->Shutdown(), STATUS_SUCCESS);
}

BridgeChip& DriverTest::NewChip(ChipVariant variant) {
    // Each chip is held by a unique_ptr, so the returned reference stays valid when the vector
    // grows.
    chips_.push_back(std::make_unique<BridgeChip>(clock_, variant));
    return *chips_.back();
}

DeviceNode* DriverTest::Plug(platform::usbsim::UsbDevice& chip) {
    return machine_->Plug(chip);
}

void DriverTest::Unplug(DeviceNode* adapter) {
    machine_->Unplug(adapter);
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
    // PdoList is a circular list whose head sits in the adapter context. The walk stops on
    // returning to that head, and CONTAINING_RECORD gets each port context back from its PdoLink.
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList; entry = entry->Flink) {
        ports.push_back(CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink));
    }
    return ports;
}

std::string DriverTest::RegString(const std::string& key, const std::string& name) {
    std::string value;
    // A missing value or a failed read yields "<missing>", so tests can compare against that text.
    return store_->GetString(key, name, &value) == platform::registry::Status::Ok ? value
                                                                                  : "<missing>";
}

}  // namespace usbqsd::testing
