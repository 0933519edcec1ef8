// COM name reservation and the registry value routines, on the kernel's registry.
#include "usbqsd/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;

// Loads the driver only; FillSerialMap and OpenKey put values into the simulated kernel registry
// and read them back the way the driver would.
class RegistryTest : public DriverTest {
protected:
    void SetUp() override { LoadDriver(); }

    void FillSerialMap(const std::vector<std::string>& names) {
        int n = 0;
        for (const std::string& name : names) {
            // Value names count up from \Device\Serial0 in list order; only the data are names
            // that can take a COM number.
            store_->SetValue(kSerialMap, "\\Device\\Serial" + std::to_string(n++), Value(name));
        }
    }

    HANDLE OpenKey(const char16_t* path) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, path);
        OBJECT_ATTRIBUTES attributes;
        // The handle is opened read-only and case-insensitively; the caller closes it with
        // ZwClose. If the open fails, the test fails and the handle is nullptr.
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
        HANDLE key = nullptr;
        EXPECT_EQ(ZwOpenKey(&key, KEY_READ, &attributes), STATUS_SUCCESS);
        return key;
    }
};

// The lowest COMn is chosen whose text no map value begins with, ignoring case: COM10 to COM19 all
// begin with COM1, so COM2 is chosen; a value shorter than the candidate, such as CO, takes no
// name.
TEST_F(RegistryTest, ReservesTheLowestNameNoMapValueStartsWith) {
    struct Case {
        std::vector<std::string> taken;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "COM1"},
        {{"COM1", "COM2", "COM4"}, "COM3"},
        // "COM1x" starts with COM1: the names compare over the candidate's length.
        {{"COM10", "COM11", "COM12", "COM13", "COM14", "COM15", "COM16", "COM17", "COM18", "COM19"},
         "COM2"},
        {{"com1", "Com2"}, "COM3"},
        {{"CO", ""}, "COM1"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty map, so a name reserved in an earlier case is gone.
        store_->DeleteKey(kSerialMap);
        FillSerialMap(c.taken);
        store_->SetValue(kSerialMap, "Other", Value(std::uint32_t{1}));  // not a name
        WCHAR name[kPortNameUnits] = {};
        ASSERT_TRUE(ObtainFreeComPortName(name));
        EXPECT_EQ(Narrow(name), c.expected);
        // The reserved name is written back to the map as a value whose name and data are both
        // that name.
        EXPECT_EQ(RegString(kSerialMap, c.expected), c.expected);
    }
}

TEST_F(RegistryTest, NoNameWhenAllNinetyNineAreTaken) {
    std::vector<std::string> all;
    for (int i = 1; i <= 99; ++i) all.push_back("COM" + std::to_string(i));
    FillSerialMap(all);
    // The buffer starts as COM? to show it stays untouched on failure and that no hundredth value
    // is added.
    WCHAR name[kPortNameUnits] = u"COM?";
    EXPECT_FALSE(ObtainFreeComPortName(name));
    EXPECT_EQ(Narrow(name), "COM?");
    EXPECT_EQ(store_->ValueNames(kSerialMap).size(), 99u);
}

TEST_F(RegistryTest, StringIsTakenOnlyWhenItFitsThePlaceholder) {
    const std::string key = InstanceKey(3);
    store_->SetValue(key, "PORTNAME", Value(std::string("COM12")));
    store_->SetValue(key, "NUMBER",
                     Value(std::uint32_t{0x000A0008}));  // the bytes of a counted "COM?" string
    const std::u16string path = u"\\REGISTRY\\Machine\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0003";

    WCHAR buffer[kPortNameUnits] = u"COM?";
    EXPECT_FALSE(GetRegistryString(path.c_str(), u"PORTNAME", buffer));
    EXPECT_EQ(Narrow(buffer), "COM?");
    std::char_traits<char16_t>::copy(buffer, u"COM??", 6);
    EXPECT_TRUE(GetRegistryString(path.c_str(), u"PORTNAME", buffer));
    EXPECT_EQ(Narrow(buffer), "COM12");

    // A value of another type is no string, whatever its bytes.
    std::char_traits<char16_t>::copy(buffer, u"COM?", 5);
    EXPECT_FALSE(GetRegistryString(path.c_str(), u"NUMBER", buffer));
    EXPECT_EQ(Narrow(buffer), "COM?");
    EXPECT_FALSE(GetRegistryString(path.c_str(), u"MISSING", buffer));
    EXPECT_EQ(Narrow(buffer), "COM?");
}

// MyGetRegistryKeyValue copies the data only when they fit the output: a 4-byte DWORD fits a
// ULONG, but the 8-byte string is read and not copied, and a missing value fails.
TEST_F(RegistryTest, KeyValueIsCopiedOnlyWhenItFitsTheOutput) {
    const std::string key = "HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0000";
    store_->SetValue(key, "RegUsbTxPktSize", Value(std::uint32_t{4096}));
    store_->SetValue(key, "RegUsbRxPktSize", Value(std::string("abc")));  // 8 bytes
    HANDLE handle =
        OpenKey(u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Class\\Ports\\0000");

    struct Case {
        const char16_t* name;
        bool succeeds;
        ULONG expected;
    };
    const Case cases[] = {
        {u"RegUsbTxPktSize", true, 4096},
        {u"RegUsbRxPktSize", true, 512},  // read, but longer than the output: default kept
        {u"RegUsbReadMaxPolls", false, 512},
    };
    for (const Case& c : cases) {
        ULONG value = 512;
        // Byte size of the name including its terminator, for example RegUsbTxPktSize: (15 + 1) ×
        // 2 = 32.
        const ULONG name_size =
            static_cast<ULONG>((std::char_traits<char16_t>::length(c.name) + 1) * sizeof(WCHAR));
        EXPECT_EQ(
            NT_SUCCESS(MyGetRegistryKeyValue(handle, c.name, name_size, &value, sizeof(value))),
            c.succeeds);
        EXPECT_EQ(value, c.expected);
    }
    ZwClose(handle);
}

// VqUsb_GetRegistryDword reports success even when the key or the value is missing, and leaves the
// caller's value unchanged.
TEST_F(RegistryTest, MissingDwordKeepsTheCallersValue) {
    ULONG value = 77;
    EXPECT_TRUE(VqUsb_GetRegistryDword(kAdapterKey, u"DebugLevel", &value));  // no key
    EXPECT_EQ(value, 77u);
    // The value stored under kPortsKey is what a lookup through kAdapterKey finds, so the first
    // lookup lacks the key and the second only the value.
    store_->SetValue(kPortsKey, "ClockMultiReg", Value(std::uint32_t{16}));
    EXPECT_TRUE(VqUsb_GetRegistryDword(kAdapterKey, u"DebugLevel", &value));  // no value
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(VqUsb_GetRegistryDword(kAdapterKey, u"ClockMultiReg", &value));
    EXPECT_EQ(value, 16u);
}

}  // namespace
}  // namespace usbqsd::testing
