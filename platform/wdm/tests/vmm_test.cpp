// VMM services: the device block directory, the heap and the system time.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using VmmTest = KernelTest;

// Service 1 in the table below; it doubles Eax in place.
void Double(PVXD_REGS regs) {
    regs->Eax *= 2;
}
// Serves as both service 0 and the control procedure, so a call shows up as Carry set.
void SetCarry(PVXD_REGS regs) {
    regs->Carry = TRUE;
}

TEST_F(VmmTest, ADeviceBlockIsFoundByNameAndItsServicesCalled) {
    static PVXD_SERVICE services[] = {&SetCarry, &Double};
    VxD_Desc_Block ddb{};
    // The name field is 8 bytes, padded with NULs; Find matches it against "USBQSD".
    std::memcpy(ddb.DDB_Name, "USBQSD\0\0", 8);
    ddb.DDB_Control_Proc = &SetCarry;
    ddb.DDB_Service_Table_Ptr = services;
    ddb.DDB_Service_Table_Size = 2;
    // A copy under the same name, to check that a second block under a taken name is refused.
    VxD_Desc_Block twin = ddb;

    ASSERT_TRUE(VMM_Add_DDB(&ddb));
    EXPECT_FALSE(VMM_Add_DDB(&twin));  // the name is taken
    EXPECT_EQ(kernel_.Vxd().Find("USBQSD"), &ddb);

    VXD_REGS regs{};
    regs.Eax = 21;
    EXPECT_TRUE(kernel_.Vxd().CallService("USBQSD", 1, regs));
    EXPECT_EQ(regs.Eax, 42u);
    // Index 2 is past the two-entry table, so the call fails.
    EXPECT_FALSE(kernel_.Vxd().CallService("USBQSD", 2, regs));
    EXPECT_TRUE(kernel_.Vxd().SendControl("USBQSD", 0, regs));
    EXPECT_TRUE(regs.Carry);

    EXPECT_TRUE(VMM_Remove_DDB(&ddb));
    // Removing a block that is already removed fails.
    EXPECT_FALSE(VMM_Remove_DDB(&ddb));
    EXPECT_EQ(kernel_.Vxd().Find("USBQSD"), nullptr);
    EXPECT_FALSE(kernel_.Vxd().CallService("USBQSD", 1, regs));
}

TEST_F(VmmTest, HeapBlocksAreTrackedAndResizedKeepingTheirContents) {
    auto* block = static_cast<UCHAR*>(VMM_HeapAllocate(4, HEAPZEROINIT));
    EXPECT_EQ(block[3], 0);
    std::memcpy(block, "abcd", 4);
    // HEAPZEROINIT zeroes the 4 new bytes while the first 4 are kept; the count stays 1 because
    // the new block replaced the old one.
    auto* grown = static_cast<UCHAR*>(VMM_HeapReAllocate(block, 8, HEAPZEROINIT));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(kernel_.VmmHeap().OutstandingCount(), 1u);
    EXPECT_NE(kernel_.LeakReport(), "");

    // The next allocation fails, so the reallocation returns null and leaves the old block in
    // place.
    kernel_.VmmHeap().FailAllocation();
    EXPECT_EQ(VMM_HeapReAllocate(grown, 16, 0), nullptr);  // the old block stays valid
    EXPECT_EQ(grown[0], 'a');
    EXPECT_TRUE(VMM_HeapFree(grown, 0));
    EXPECT_EQ(kernel_.LeakReport(), "");
}

TEST_F(VmmTest, SystemTimesFollowTheKernelClock) {
    // The clock counts milliseconds; KeQuerySystemTime counts 100 ns units, so the same 1234 ms
    // add 1234 × 10000 units to its base.
    clock_.Advance(1234);
    EXPECT_EQ(VMM_GetLastUpdatedSystemTime(), 1234u);
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    // 2026-03-14 12:00:01.234 UTC in 100 ns units since 1601.
    EXPECT_EQ(now.QuadPart, (11644473600LL + 1773489600LL) * 10000000 + 1234 * 10000);
}

}  // namespace
}  // namespace platform::wdm::testing
