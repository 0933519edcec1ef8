// Registry routines over an in-memory store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

// Helpers that build the UNICODE_STRING and OBJECT_ATTRIBUTES each registry call needs, so the
// tests hold only the call under test and its result.
class RegistryTest : public KernelTest {
protected:
    // Opens (creating) a key by kernel path.
    HANDLE Create(const char16_t* path, ACCESS_MASK access = KEY_ALL_ACCESS, HANDLE root = nullptr,
                  ULONG* disposition = nullptr) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, path);
        OBJECT_ATTRIBUTES attributes;
        // Passing root lets a relative name such as "Sub" resolve under an open key.
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
        HANDLE key = nullptr;
        // An EXPECT rather than an ASSERT lets the test go on; a failed create hands back a null
        // handle.
        EXPECT_EQ(ZwCreateKey(&key, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              disposition),
                  STATUS_SUCCESS);
        return key;
    }
    NTSTATUS Open(const char16_t* path, HANDLE* key, ACCESS_MASK access = KEY_READ) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, path);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
        // Returns the status instead of checking it, so tests can expect failures such as a
        // missing key.
        return ZwOpenKey(key, access, &attributes);
    }
    NTSTATUS Query(HANDLE key, const char16_t* value, KEY_VALUE_INFORMATION_CLASS info_class,
                   void* buffer, ULONG length, ULONG* result) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, value);
        return ZwQueryValueKey(key, &name, info_class, buffer, length, result);
    }
};

TEST_F(RegistryTest, KeysAreCreatedOpenedRelativeAndClosed) {
    HANDLE key;
    // The key does not exist until the create below.
    EXPECT_EQ(Open(u"\\Registry\\Machine\\Software\\Test", &key), STATUS_OBJECT_NAME_NOT_FOUND);
    ULONG disposition = 0;
    HANDLE test =
        Create(u"\\REGISTRY\\MACHINE\\Software\\Test", KEY_ALL_ACCESS, nullptr, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ZwClose(Create(u"\\Registry\\Machine\\Software\\Test", KEY_ALL_ACCESS, nullptr, &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HANDLE sub = Create(u"Sub", KEY_ALL_ACCESS, test);
    // \REGISTRY\MACHINE in a kernel path becomes HKLM in the store.
    EXPECT_TRUE(store_.KeyExists("HKLM\\Software\\Test\\Sub"));
    EXPECT_EQ(Open(u"\\Registry\\Machine\\software\\TEST\\sub", &key), STATUS_SUCCESS);
    // A path outside \Registry is rejected before any lookup.
    EXPECT_EQ(Open(u"\\Device\\Nothing", &key), STATUS_OBJECT_PATH_SYNTAX_BAD);

    // test, sub and the handle from the successful mixed-case open are open; the create closed
    // right away and the failed opens add none.
    EXPECT_EQ(kernel_.OpenHandles(), 3u);
    for (HANDLE h : {test, sub, key}) EXPECT_EQ(ZwClose(h), STATUS_SUCCESS);
    // key was already closed in the loop, so a second close finds no handle.
    EXPECT_EQ(ZwClose(key), STATUS_INVALID_HANDLE);
    EXPECT_EQ(kernel_.OpenHandles(), 0u);
}

TEST_F(RegistryTest, ValueRecordsOfEachClassAndTheirBufferSizes) {
    store_.SetValue("HKLM\\Software\\Test", "Level", std::uint32_t{0x1234});
    HANDLE key = Create(u"\\Registry\\Machine\\Software\\Test");
    alignas(8) UCHAR buffer[64];
    ULONG result = 0;

    ASSERT_EQ(Query(key, u"Level", KeyValuePartialInformation, buffer, sizeof buffer, &result),
              STATUS_SUCCESS);
    const auto* partial = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    EXPECT_EQ(partial->Type, REG_DWORD);
    EXPECT_EQ(partial->DataLength, 4u);
    ULONG level;
    std::memcpy(&level, partial->Data, 4);
    EXPECT_EQ(level, 0x1234u);
    // result counts the 12 fixed bytes of a partial record plus the 4 data bytes.
    EXPECT_EQ(result, 16u);

    // Full: 20 fixed bytes, the name "Level" (10 bytes), data at the next 4-byte boundary.
    ASSERT_EQ(Query(key, u"Level", KeyValueFullInformation, buffer, sizeof buffer, &result),
              STATUS_SUCCESS);
    const auto* full = reinterpret_cast<KEY_VALUE_FULL_INFORMATION*>(buffer);
    EXPECT_EQ(full->NameLength, 10u);
    EXPECT_EQ(std::u16string_view(full->Name, 5), u"Level");
    EXPECT_EQ(full->DataOffset, 32u);
    EXPECT_EQ(result, 36u);

    ASSERT_EQ(Query(key, u"Level", KeyValueBasicInformation, buffer, sizeof buffer, &result),
              STATUS_SUCCESS);
    EXPECT_EQ(reinterpret_cast<KEY_VALUE_BASIC_INFORMATION*>(buffer)->NameLength, 10u);

    // 8 bytes cannot hold even the fixed part, so nothing is written, yet result still reports the
    // 36 bytes needed.
    EXPECT_EQ(Query(key, u"Level", KeyValueFullInformation, buffer, 8, &result),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(result, 36u);
    // 24 bytes hold the 20-byte fixed part but not the name and data, so the call fills the fixed
    // part and reports overflow.
    EXPECT_EQ(Query(key, u"Level", KeyValueFullInformation, buffer, 24, &result),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(full->DataLength, 4u);  // the fixed part is there
    EXPECT_EQ(Query(key, u"Missing", KeyValuePartialInformation, buffer, sizeof buffer, &result),
              STATUS_OBJECT_NAME_NOT_FOUND);
    ZwClose(key);
}

TEST_F(RegistryTest, ValuesAreWrittenWithSetAccessAndEnumeratedUntilNoMoreEntries) {
    HANDLE read_only = Create(u"\\Registry\\Machine\\Hardware\\DeviceMap\\SerialComm", KEY_READ);
    HANDLE writable = Create(u"\\Registry\\Machine\\Hardware\\DeviceMap\\SerialComm");
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"COM3");
    WCHAR data[] = u"COM3";
    // A handle opened with KEY_READ may not set values.
    EXPECT_EQ(ZwSetValueKey(read_only, &name, 0, REG_SZ, data, sizeof data), STATUS_ACCESS_DENIED);
    // Only DWORD and string values can be stored, so REG_BINARY is turned away.
    EXPECT_EQ(ZwSetValueKey(writable, &name, 0, REG_BINARY, data, sizeof data),
              STATUS_NOT_SUPPORTED);
    // sizeof data counts five WCHARs, 10 bytes, terminator included; the store keeps the text
    // narrow, as "COM3".
    EXPECT_EQ(ZwSetValueKey(writable, &name, 0, REG_SZ, data, sizeof data), STATUS_SUCCESS);
    std::string stored;
    EXPECT_EQ(store_.GetString("HKLM\\Hardware\\DeviceMap\\SerialComm", "COM3", &stored),
              registry::Status::Ok);
    EXPECT_EQ(stored, "COM3");

    alignas(8) UCHAR buffer[64];
    ULONG result;
    ASSERT_EQ(
        ZwEnumerateValueKey(read_only, 0, KeyValueFullInformation, buffer, sizeof buffer, &result),
        STATUS_SUCCESS);
    const auto* full = reinterpret_cast<KEY_VALUE_FULL_INFORMATION*>(buffer);
    EXPECT_EQ(full->Type, REG_SZ);
    EXPECT_EQ(full->DataLength, sizeof data);  // with the terminator
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const WCHAR*>(buffer + full->DataOffset)),
              u"COM3");
    // The key holds one value, so index 1 is past the end.
    EXPECT_EQ(
        ZwEnumerateValueKey(read_only, 1, KeyValueFullInformation, buffer, sizeof buffer, &result),
        STATUS_NO_MORE_ENTRIES);
    ZwClose(read_only);
    ZwClose(writable);
}

TEST_F(RegistryTest, DirectQueriesFillPlaceholdersOnlyWhenTheTextFitsAndApplyDefaults) {
    store_.SetValue("HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0000", "PORTNAME",
                    std::string("COM12"));
    const char16_t* instance = u"\\Registry\\Machine\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0000";
    auto read_name = [&](WCHAR* buffer, const char16_t* placeholder) {
        // The copy includes the terminator; RtlInitUnicodeString then sets MaximumLength to the
        // text length plus one WCHAR.
        std::char_traits<char16_t>::copy(buffer, placeholder,
                                         std::char_traits<char16_t>::length(placeholder) + 1);
        UNICODE_STRING text;
        RtlInitUnicodeString(&text, buffer);
        RTL_QUERY_REGISTRY_TABLE table[2] = {};
        table[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED;
        table[0].Name = const_cast<PWSTR>(u"PORTNAME");
        table[0].EntryContext = &text;
        return RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, instance, table, nullptr, nullptr);
    };
    // Seven WCHARs leave room for the longer placeholder and its terminator.
    WCHAR name[7];
    // "COM?" gives MaximumLength 10 bytes, while "COM12" with its terminator needs 12, so the
    // buffer keeps its placeholder.
    EXPECT_EQ(read_name(name, u"COM?"), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::u16string_view(name), u"COM?");
    EXPECT_EQ(read_name(name, u"COM??"), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string_view(name), u"COM12");

    // Without a buffer the text gets a pool block of its own, which RtlFreeUnicodeString
    // gives back.
    UNICODE_STRING owned = {};
    RTL_QUERY_REGISTRY_TABLE owned_table[2] = {};
    owned_table[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_REQUIRED;
    owned_table[0].Name = const_cast<PWSTR>(u"PORTNAME");
    owned_table[0].EntryContext = &owned;
    ASSERT_EQ(
        RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, instance, owned_table, nullptr, nullptr),
        STATUS_SUCCESS);
    EXPECT_EQ(std::u16string_view(owned.Buffer, owned.Length / sizeof(WCHAR)), u"COM12");
    RtlFreeUnicodeString(&owned);
    EXPECT_EQ(owned.Buffer, nullptr);
    EXPECT_EQ(owned.MaximumLength, 0);
    EXPECT_EQ(kernel_.LeakReport(), "");

    // A DWORD whose default is the output's own content: missing value or key leave it.
    auto read_level = [&](const char16_t* path, ULONG relative_to, ULONG* level) {
        RTL_QUERY_REGISTRY_TABLE table[2] = {};
        table[0].Flags = RTL_QUERY_REGISTRY_DIRECT;
        table[0].Name = const_cast<PWSTR>(u"DebugLevel");
        table[0].EntryContext = level;
        table[0].DefaultType = REG_DWORD;
        // DefaultData points at the output itself, so a missing value copies the output onto
        // itself and leaves it as it was.
        table[0].DefaultData = level;
        table[0].DefaultLength = sizeof(ULONG);
        return RtlQueryRegistryValues(relative_to, path, table, nullptr, nullptr);
    };
    ULONG level = 7;
    // The key exists but has no DebugLevel, so the default applies and level stays 7.
    EXPECT_EQ(read_level(instance, RTL_REGISTRY_ABSOLUTE, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, 7u);
    // With RTL_REGISTRY_OPTIONAL a missing key is not an error.
    EXPECT_EQ(read_level(u"\\Registry\\Machine\\Nowhere",
                         RTL_REGISTRY_ABSOLUTE | RTL_REGISTRY_OPTIONAL, &level),
              STATUS_SUCCESS);
    EXPECT_EQ(read_level(u"\\Registry\\Machine\\Nowhere", RTL_REGISTRY_ABSOLUTE, &level),
              STATUS_OBJECT_NAME_NOT_FOUND);
    store_.SetValue("HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0000", "DebugLevel",
                    std::uint32_t{3});
    EXPECT_EQ(read_level(instance, RTL_REGISTRY_ABSOLUTE, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, 3u);
}

TEST_F(RegistryTest, QueryRoutinesGetEachValueAndAWriteCreatesItsKey) {
    ULONG value = 0x51;
    EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, u"usbqsd\\Parameters", u"Mode",
                                    REG_DWORD, &value, sizeof value),
              STATUS_SUCCESS);
    std::uint32_t stored = 0;
    EXPECT_EQ(store_.GetDword("HKLM\\System\\CurrentControlSet\\Services\\usbqsd\\Parameters",
                              "Mode", &stored),
              registry::Status::Ok);
    EXPECT_EQ(stored, 0x51u);

    ULONG seen = 0;
    RTL_QUERY_REGISTRY_TABLE table[2] = {};
    // The lambda captures nothing, so it converts to the routine pointer; it accepts only a 4-byte
    // DWORD and copies it into EntryContext.
    table[0].QueryRoutine = [](PWSTR, ULONG type, PVOID data, ULONG length, PVOID, PVOID entry) {
        if (type != REG_DWORD || length != 4) return STATUS_OBJECT_TYPE_MISMATCH;
        std::memcpy(entry, data, 4);
        return STATUS_SUCCESS;
    };
    table[0].Name = const_cast<PWSTR>(u"Mode");
    table[0].EntryContext = &seen;
    EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, u"usbqsd\\Parameters", table, nullptr,
                                     nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(seen, 0x51u);
}

TEST_F(RegistryTest, ABrokenStoreAnswersAFailureStatus) {
    // The key is opened while the store still works, so the failures below come from the calls
    // themselves.
    HANDLE key = Create(u"\\Registry\\Machine\\Software\\Test");
    store_.SetBroken(true);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Level");
    ULONG value = 1;
    UCHAR buffer[32];
    ULONG result;
    // Each StoreError from the store comes back as STATUS_REGISTRY_IO_FAILED, for writes, queries
    // and the Rtl write alike.
    EXPECT_EQ(ZwSetValueKey(key, &name, 0, REG_DWORD, &value, sizeof value),
              STATUS_REGISTRY_IO_FAILED);
    EXPECT_EQ(
        ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer, sizeof buffer, &result),
        STATUS_REGISTRY_IO_FAILED);
    EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, u"\\Registry\\Machine\\Software\\Test",
                                    u"Level", REG_DWORD, &value, sizeof value),
              STATUS_REGISTRY_IO_FAILED);
    ZwClose(key);
}

}  // namespace
}  // namespace platform::wdm::testing
