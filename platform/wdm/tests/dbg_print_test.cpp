// Kernel debugger output: printf formatting with the kernel's wide forms, read line by line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using ::testing::ElementsAre;

using DbgPrintTest = KernelTest;

// The first print has no newline, so it joins the next into one line. The null-pointer print has
// no newline either, so it stays as an unfinished tail: Lines() leaves it out, and the test reads
// it from Text() after the last newline.
TEST_F(DbgPrintTest, FormatsNarrowWideAndCountedStrings) {
    UNICODE_STRING counted;
    RtlInitUnicodeString(&counted, u"\\Device\\UsbQuadSerial0");
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "ansi");
    DbgPrint("%cVQ24SER>", ' ');
    DbgPrint("Creating FDO Name: %ws\n", u"\\Device\\UsbQuadSerial0");
    // %-6s pads "ab" on the right to six characters, giving "ab    ". %5.2s cuts "xyz" to two
    // characters and right-aligns them in five, giving "   xy".
    DbgPrint("%S|%wZ|%Z|%-6s|%5.2s|%wc\n", u"COM5", &counted, &ansi, "ab", "xyz", u'Q');
    DbgPrint("x%X x%08x %d %u %lx %I64d %%\n", 0xBEEFu, 0x1Fu, -5, 7u, 0xABCDu, -9LL);
    DbgPrint("null %ws %s", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_THAT(kernel_.Debug().Lines(),
                ElementsAre(" VQ24SER>Creating FDO Name: \\Device\\UsbQuadSerial0",
                            "COM5|\\Device\\UsbQuadSerial0|ansi|ab    |   xy|Q",
                            "xBEEF x0000001f -5 7 abcd -9 %"));
    EXPECT_EQ(kernel_.Debug().Text().substr(kernel_.Debug().Text().rfind('\n') + 1),
              "null (null) (null)");
    EXPECT_TRUE(kernel_.Debug().Contains("UsbQuadSerial0\nCOM5"));
}

TEST_F(DbgPrintTest, BreakpointsAreCountedAndExecutionGoesOn) {
    DbgBreakPoint();
    DbgBreakPoint();
    EXPECT_EQ(kernel_.Debug().Breaks(), 2);
    // Clear resets both the break count and the captured text.
    kernel_.Debug().Clear();
    EXPECT_EQ(kernel_.Debug().Breaks(), 0);
    EXPECT_TRUE(kernel_.Debug().Lines().empty());
}

}  // namespace
}  // namespace platform::wdm::testing
