// Debugger output by DebugLevel: which categories print, and in which form.
#include <gtest/gtest.h>

#include <string>

#include "usbqsd/genutils.h"
#include "usbqsd/tests/driver_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;

using DebugOutputTest = DriverTest;

// Each row loads a fresh driver at one DebugLevel and checks which of the four categories print: 0
// prints none, 1 warnings and errors, 2 errors only, 3 all of them, and 7 none. Trace and pipes
// output go together in every row, and the DriverEntry banner follows the trace column.
TEST_F(DebugOutputTest, DebugLevelSelectsTheCategories) {
    struct Case {
        std::uint32_t level;
        bool trace;
        bool pipes;
        bool warning;
        bool error;
    };
    const Case cases[] = {
        {0, false, false, false, false}, {1, false, false, true, true},
        {2, false, false, false, true},  {3, true, true, true, true},
        {7, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Set before LoadDriver, because the driver reads DebugLevel when it loads.
        store_->SetValue(kPortsKey, "DebugLevel", Value(c.level));
        LoadDriver();
        EXPECT_EQ(Debug().Contains("=====> DriverEntry()"), c.trace);
        // Drops the load-time output so the checks below see only the four messages written next.
        Debug().Clear();
        VQ_TRACE("trace %d\n", 1);
        VQ_PIPES("Interface->Pipes[%d] = %d", 0, 2);
        VQ_WARNING("warning %s\n", "w");
        VQ_ERROR("error %s\n", "e");
        EXPECT_EQ(Debug().Contains("trace 1"), c.trace);
        EXPECT_EQ(Debug().Contains("Interface->Pipes[0] = 2"), c.pipes);
        EXPECT_EQ(Debug().Contains("warning w"), c.warning);
        EXPECT_EQ(Debug().Contains("error e"), c.error);
        // The next LoadDriver shuts this machine down and checks it for leaks before it boots the
        // next level.
        UnloadDriver();
    }
}

TEST_F(DebugOutputTest, MessagesCarryThePrefixAndTheirHeaders) {
    store_->SetValue(kPortsKey, "DebugLevel", Value(std::uint32_t{3}));
    LoadDriver();
    Debug().Clear();
    VQ_TRACE("Opening instance #%d of Serial device.\n", 1);
    // Warnings and errors name the line of the macro call, which is the line after this one.
    const int warning_line = __LINE__ + 1;
    VQ_WARNING("OVERRUN error .. \n");
    const int error_line = __LINE__ + 1;
    VQ_ERROR("ERROR usbInit() FAILED. NtStatus=x%X\n", STATUS_UNSUCCESSFUL);
    const std::string file = "debug_output_test.cpp";
    // Trace text follows the prefix directly. Warnings and errors get a header with the file name
    // and line, then the message on an indented continuation. %X prints STATUS_UNSUCCESSFUL as
    // C0000001.
    EXPECT_EQ(Debug().Text(),
              " VQ24SER>Opening instance #1 of Serial device.\n"
              " VQ24SER> *** WARNING *** (" +
                  file + ": " + std::to_string(warning_line) +
                  ")\n         > OVERRUN error .. \n"
                  " VQ24SER> ***** ERROR ***** (" +
                  file + ": " + std::to_string(error_line) +
                  ")\n         > ERROR usbInit() FAILED. NtStatus=xC0000001\n");
}

TEST_F(DebugOutputTest, AssertionsPrintWhateverTheLevelAndGoOn) {
    LoadDriver();  // level 0
    Debug().Clear();
    const int line = __LINE__ + 1;
    VQ_ASSERT(1 + 1 == 3);
    EXPECT_EQ(Debug().Text(),
              " VQ24SER> Assertion '1 + 1 == 3' failed: file debug_output_test.cpp, line " +
                  std::to_string(line) + " \n");
    EXPECT_EQ(Debug().Breaks(), 1);
}

}  // namespace
}  // namespace usbqsd::testing
