// Finding the adapter's ports and their software keys in the registry, the utility's way of
// reading and writing values, and the choice of the device to restart after a rename.
#include <gtest/gtest.h>

#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/port_rename.h"
#include "usbqsc/rules/registry_key.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc {
namespace {

using platform::registry::RegistryStore;
using platform::registry::Value;

// Each test gets its own empty in-memory store, so no key exists until a test writes one.
class AdapterPortsTest : public ::testing::Test {
protected:
    // Puts a PORTNAME string in instance key n and, only when `driver` is non-empty, a Driver
    // value too; leaving Driver out is how a test makes a port whose software key cannot be found.
    void Port(int n, const std::string& name, const std::string& driver = "") {
        store_->SetValue(InstanceKeyPath(n), "PORTNAME", Value(name));
        if (!driver.empty()) store_->SetValue(InstanceKeyPath(n), "Driver", Value(driver));
    }
    std::unique_ptr<RegistryStore> store_ = RegistryStore::OpenInMemory();
};

TEST_F(AdapterPortsTest, ScanLooksAtAllEightInstanceKeys) {
    EXPECT_TRUE(ScanAdapterPorts(*store_).empty());
    Port(0, "COM3");
    Port(3, "COM10");
    Port(7, "COM9");
    Port(8, "COM8");  // beyond the eight looked at
    store_->SetValue(InstanceKeyPath(5), "PORTNAME", Value(std::uint32_t{5}));  // not a name
    store_->SetValue(InstanceKeyPath(6), "PORTNAME", Value(std::string(100, 'C')));  // too long
    // Only instance keys 0 to 7 are read. Key 5 holds a DWORD and key 6 a 100-character name, so
    // both are skipped. The result keeps instance-key order (COM3, COM10, COM9), not name order.
    EXPECT_EQ(ScanAdapterPorts(*store_), (std::vector<std::string>{"COM3", "COM10", "COM9"}));
    EXPECT_EQ(InstanceKeyPath(3), "HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0003");
}

TEST_F(AdapterPortsTest, SoftwareKeyOfTheExactNameWithADriverValue) {
    Port(0, "COM5");  // no Driver value: the lookup goes on
    Port(1, "com6", "Ports\\0001");
    Port(2, "COM5", "Ports\\0002");
    std::string key = "before";
    // Key 0 names COM5 but has no Driver value, so the search goes on to key 2. Its Driver value
    // "Ports\0002" is appended to the Class key to give the full path.
    EXPECT_TRUE(FindPortSoftwareKey(*store_, "COM5", &key));
    EXPECT_EQ(key, "HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0002");
    key = "before";
    // A failed lookup leaves the output string as it was, which is why "before" is still there
    // afterwards.
    EXPECT_FALSE(FindPortSoftwareKey(*store_, "COM6", &key)) << "names compare with case";
    EXPECT_EQ(key, "before");
    // The instance-key lookup needs only a matching PORTNAME, so it stops at key 0 even though
    // that key has no Driver value. An unknown name gives an empty string.
    EXPECT_EQ(FindPortInstanceKey(*store_, "COM5"), InstanceKeyPath(0));
    EXPECT_EQ(FindPortInstanceKey(*store_, "COM7"), "");
}

TEST_F(AdapterPortsTest, KeysAreNeverMadeAndMissingValuesGetTheirDefaultWrittenBack) {
    EXPECT_FALSE(RegistryKey::Open(*store_, kEnumeratorKey).has_value());
    EXPECT_FALSE(store_->KeyExists(kEnumeratorKey));
    store_->CreateKey(kEnumeratorKey);
    // The value is stored as a string where a DWORD is read. ReadWithDefault treats it as missing
    // and writes the DWORD 16 back in its place, as the reads below show.
    store_->SetValue(kEnumeratorKey, "ClockMultiReg", Value(std::string("16")));  // wrong type
    auto key = RegistryKey::Open(*store_, kEnumeratorKey);
    ASSERT_TRUE(key.has_value());
    bool write_failed = false;
    EXPECT_EQ(key->ReadWithDefault("DebugLevel", 0, &write_failed), 0u);
    EXPECT_EQ(key->ReadWithDefault("ClockMultiReg", 16, &write_failed), 16u);
    EXPECT_FALSE(write_failed);
    // The preset 99 would show if GetDword left the output untouched.
    std::uint32_t value = 99;
    EXPECT_EQ(store_->GetDword(kEnumeratorKey, "DebugLevel", &value), platform::registry::Status::Ok);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(store_->GetDword(kEnumeratorKey, "ClockMultiReg", &value), platform::registry::Status::Ok);
    EXPECT_EQ(value, 16u);
}

// A device installer that records the restarts asked for.
class RecordingSetup final : public platform::setupapi::SetupApi {
public:
    std::optional<std::vector<platform::setupapi::DeviceInfo>> PresentDevices(
        std::string_view device_class) override {
        // A class other than Ports gets an empty list rather than nullopt, so the enumeration
        // itself succeeds.
        if (device_class != platform::setupapi::kPortsClass) return std::vector<platform::setupapi::DeviceInfo>{};
        return devices;
    }
    bool RestartDevice(std::string_view instance_path) override {
        restarted.emplace_back(instance_path);
        return true;
    }
    std::vector<platform::setupapi::DeviceInfo> devices;
    std::vector<std::string> restarted;
};

TEST(RestartAdapterDeviceTest, RestartsTheRenamedPortsDeviceOnly) {
    RecordingSetup setup;
    setup.devices = {
        {"ACPI\\PNP0501\\1", {"ACPI\\PNP0501"}},
        {"VELQUIN\\QUAD_SERIAL_INTERFACE\\0000", {"velquin\\quad_serial_interface"}},
        {"VELQUIN\\QUAD_SERIAL_INTERFACE\\0001", {"VELQUIN\\QUAD_SERIAL_INTERFACE"}},
    };
    // The requested path is in lower case and still matches the device ...\0001. The restart is
    // issued with the spelling from the device list. The ...\0000 entry carries a lower-case
    // hardware ID but is not the path asked for.
    EXPECT_TRUE(RestartAdapterDevice(&setup, "velquin\\quad_serial_interface\\0001"));
    EXPECT_EQ(setup.restarted, std::vector<std::string>{"VELQUIN\\QUAD_SERIAL_INTERFACE\\0001"});
    // No present device has this instance path, so nothing is restarted and the call fails.
    EXPECT_FALSE(RestartAdapterDevice(&setup, "VELQUIN\\QUAD_SERIAL_INTERFACE\\0005"));
    // The device exists, but its hardware ID is not the adapter's, so it is refused.
    EXPECT_FALSE(RestartAdapterDevice(&setup, "ACPI\\PNP0501\\1")) << "not the adapter's";
    // The enumeration stops at a device whose hardware ID cannot be read.
    setup.devices.insert(setup.devices.begin() + 1, {"ROOT\\UNKNOWN\\0000", {}});
    // A device with an empty hardware-ID list now sits before the target, and the call fails even
    // though the target is still in the list.
    EXPECT_FALSE(RestartAdapterDevice(&setup, "VELQUIN\\QUAD_SERIAL_INTERFACE\\0001"));
    EXPECT_FALSE(RestartAdapterDevice(nullptr, "VELQUIN\\QUAD_SERIAL_INTERFACE\\0001"));
    // Of all the calls above, only the first successful one reached RestartDevice.
    EXPECT_EQ(setup.restarted.size(), 1u);

    // InstancePathOfKey drops the "HKLM\Enum\" prefix that InstanceKeyPath adds. An empty key
    // gives an empty path.
    EXPECT_EQ(InstancePathOfKey(InstanceKeyPath(2)), "VELQUIN\\QUAD_SERIAL_INTERFACE\\0002");
    EXPECT_EQ(InstancePathOfKey(""), "");
}

}  // namespace
}  // namespace usbqsc
