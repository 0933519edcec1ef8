// Export of a key tree as REGEDIT4 text and its import, which takes all or nothing.
#include "platform/registry/reg_text.h"

#include <gtest/gtest.h>

namespace platform::registry {
namespace {

// The sample covers a parent key with an unnamed value (written as @), escaped quotes, backslashes
// and a newline inside quoted strings, a dword at its 32-bit maximum, and a key with no values.
// Because the round-trip test compares the export byte for byte, the sample must be laid out
// exactly as the exporter writes it, down to the blank line after each key.
constexpr const char* kExample =
    "REGEDIT4\n"
    "\n"
    "[HKLM\\Enum\\VELQUIN]\n"
    "\"DebugLevel\"=dword:00000003\n"
    "@=\"adapter\"\n"
    "\n"
    "[HKLM\\Enum\\VELQUIN\\0000]\n"
    "\"PORTNAME\"=\"COM5\"\n"
    "\"Odd \\\"name\\\"\"=\"C:\\\\dir\\nnext line\"\n"
    "\"Max\"=dword:ffffffff\n"
    "\n"
    "[HKLM\\Enum\\VELQUIN\\0000\\Empty]\n"
    "\n"
    "[HKLM\\Enum\\VELQUIN\\0001]\n"
    "\"PORTNAME\"=\"COM6\"\n"
    "\n";

TEST(RegTextTest, ImportThenExportGivesTheSameText) {
    auto store = RegistryStore::OpenInMemory();
    std::string error;
    ASSERT_TRUE(ImportRegText(*store, kExample, &error)) << error;
    std::string text;
    // The path is asked for in lower case, yet the expected text spells every key as imported:
    // lookup ignores case, and names keep their stored spelling.
    ASSERT_EQ(ExportRegText(*store, "hklm\\enum\\velquin", &text), Status::Ok);
    EXPECT_EQ(text, kExample);

    std::string odd;
    EXPECT_EQ(store->GetString("HKLM\\Enum\\VELQUIN\\0000", "Odd \"name\"", &odd), Status::Ok);
    EXPECT_EQ(odd, "C:\\dir\nnext line");
    EXPECT_TRUE(store->KeyExists("HKLM\\Enum\\VELQUIN\\0000\\Empty"));
    EXPECT_EQ(ExportRegText(*store, "HKLM\\Nowhere", &text), Status::NotFound);
}

TEST(RegTextTest, ImportAcceptsCommentsCrLfAndShortDwords) {
    auto store = RegistryStore::OpenInMemory();
    std::string error;
    // Three bytes come before REGEDIT4, lines end in CR LF, a ';' line is skipped, and the dword
    // has a single hex digit, so A reads as 10.
    ASSERT_TRUE(ImportRegText(*store,
                              "\xEF\xBB\xBFREGEDIT4\r\n; a comment\r\n[HKU\\X]\r\n"
                              "\"n\"=dword:A\r\n",
                              &error))
        << error;
    std::uint32_t number = 0;
    EXPECT_EQ(store->GetDword("HKU\\X", "n", &number), Status::Ok);
    EXPECT_EQ(number, 10u);
}

struct Malformed {
    const char* text;
    const char* error;
};

TEST(RegTextTest, MalformedTextIsRefusedWithItsLineAndChangesNothing) {
    // The dword 123456789 has nine hex digits, one more than 32 bits can hold.
    const Malformed cases[] = {
        {"", "line 1: the text does not start with REGEDIT4"},
        {"REGEDIT5\n[HKU\\A]\n", "line 1: the text does not start with REGEDIT4"},
        {"REGEDIT4\n\"v\"=dword:1\n", "line 2: a value before the first key"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=dword:123456789\n", "line 3: a dword needs"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=dword:xyz\n", "line 3: a dword needs"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=hex:01\n", "line 3: the value is neither"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=\"open\n", "line 3: the value is not a proper quoted"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=\"a\\tb\"\n", "line 3: the value is not a proper quoted"},
        {"REGEDIT4\n[HKU\\A]\n\"v\"=\"a\" x\n", "line 3: unexpected characters"},
        {"REGEDIT4\n[HKU\\A]\n\"v\" = dword:1\n", "line 3: expected '='"},
        {"REGEDIT4\n[HKU\\A]\nv=dword:1\n", "line 3: expected a key in brackets"},
        {"REGEDIT4\n[HKU\\A]\n\n[HKU\\B\n", "line 4: a key line must end with ']'"},
        {"REGEDIT4\n[HKU\\A]\n[\\\\]\n", "line 3: the key has no name"},
    };
    for (const Malformed& c : cases) {
        auto store = RegistryStore::OpenInMemory();
        std::string error;
        EXPECT_FALSE(ImportRegText(*store, c.text, &error)) << c.text;
        // rfind(c.error, 0) == 0 holds only when the error starts with the expected text, so each
        // case fixes the line number and the opening words and leaves the rest of the message
        // free.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        // Most cases name HKU\A before their bad line, so an empty HKU shows that none of the
        // lines read before the error were kept.
        EXPECT_TRUE(store->SubKeys("HKU").empty()) << c.text;
    }
}

}  // namespace
}  // namespace platform::registry
