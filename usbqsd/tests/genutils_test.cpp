// Decimal text, digit counts, name comparison and port device names.
#include "usbqsd/genutils.h"

#include <gtest/gtest.h>

#include <string>

#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {
namespace {

// Each buffer is one character longer than the width and filled with '#'. The function writes
// exactly `length` right-aligned, zero-filled digits and leaves the last '#' as it was. A value
// wider than the field keeps its low digits: 123 at width 2 gives "23".
TEST(NumToDecStrTest, RightAlignsZeroFilledDigitsWithoutTerminator) {
    struct Case {
        ULONG value;
        ULONG length;
        std::u16string expected;
    };
    const Case cases[] = {
        {5, 2, u"05"}, {42, 2, u"42"}, {7, 1, u"7"}, {0, 3, u"000"}, {123, 2, u"23"},
    };
    for (const Case& c : cases) {
        std::u16string buffer(c.length + 1, u'#');
        NumToDecStr(buffer.data(), c.value, c.length);
        EXPECT_EQ(buffer, c.expected + u"#") << c.value;
    }
}

// For x of 1 or more the result is the floor of the base-b logarithm: 9 gives 0, 10 to 99 give 1,
// 100 gives 2, and 8 in base 2 gives 3. Zero gives -1.
TEST(MyLogTest, CountsDivisionsMinusOne) {
    EXPECT_EQ(MyLog(10, 0), -1);
    EXPECT_EQ(MyLog(10, 9), 0);
    EXPECT_EQ(MyLog(10, 10), 1);
    EXPECT_EQ(MyLog(10, 99), 1);
    EXPECT_EQ(MyLog(10, 100), 2);
    EXPECT_EQ(MyLog(2, 8), 3);
}

// When n is 0 the whole strings are compared. Otherwise at most n characters are compared, so
// "COM12" matches "COM1" within 4.
TEST(CmpWcharCharTest, ComparesLowBytesFoldingAsciiCase) {
    struct Case {
        const char16_t* wide;
        const char* narrow;
        ULONG n;
        int expected;
    };
    const Case cases[] = {
        {u"COM5", "com5", 0, 0},    // folded, both end together
        {u"COM12", "COM1", 4, 0},   // prefix within the limit
        {u"COM12", "COM1", 0, 1},   // no limit: the wide string is longer
        {u"COM1", "COM12", 0, -1},  // ... or shorter
        {u"COM3", "COM4", 0, -1},
        {u"\u0143OM", "COM", 0, 0},  // only the low byte counts (0x0143 -> 'C')
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CmpWcharChar(c.wide, c.narrow, c.n), c.expected) << c.narrow << " n=" << c.n;
    }
}

class PortNameTest : public DriverTest {
protected:
    // CreatePortName and MemDup allocate from the kernel pool, so a driver must be loaded first.
    void SetUp() override { LoadDriver(); }
};

// The suffix is n-1, zero-padded to the digit count of n: n=10 gives "09" and n=100 gives "099".
TEST_F(PortNameTest, DeviceNameSuffixHasTheDigitCountOfN) {
    struct Case {
        ULONG n;
        const char* expected;
    };
    const Case cases[] = {
        {1, "\\Device\\VelquinQuadSerial0"},
        {10, "\\Device\\VelquinQuadSerial09"},
        {11, "\\Device\\VelquinQuadSerial10"},
        {100, "\\Device\\VelquinQuadSerial099"},
    };
    for (const Case& c : cases) {
        PWSTR name = CreatePortName(c.n);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(Narrow(name), c.expected);
        // Freed here so the leak report at tear-down stays empty.
        ExFreePool(name);
    }
}

TEST_F(PortNameTest, MemDupCopiesIntoTaggedNonPagedPool) {
    const char text[] = "VQ24SER";
    auto* copy = static_cast<char*>(MemDup(text, sizeof(text)));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, text);
    // The pool keeps a tag and a paged flag for each block, so the test can check both for this
    // copy.
    const auto block = Kernel().Pool().Find(copy);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->tag, "Wdm ");
    EXPECT_FALSE(block->paged);
    ExFreePool(copy);
}

}  // namespace
}  // namespace usbqsd::testing
