#pragma once
// A kernel on a virtual clock and an in-memory registry for each test.
#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/tests/memory_registry_store.h"
#include "platform/wdm/wdm.h"

namespace platform::wdm::testing {

class KernelTest : public ::testing::Test {
protected:
    KernelTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    VirtualClock clock_;
    MemoryRegistryStore store_;
    Kernel kernel_{clock_, store_};
};

}  // namespace platform::wdm::testing
