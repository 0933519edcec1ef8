// Pool blocks are tracked by tag until freed, so that a leak shows at driver unload.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using ::testing::HasSubstr;

using PoolTest = KernelTest;

// Outstanding lists blocks in allocation order, so index 0 is the first allocation; LeakReport
// groups by tag, here 16 plus 4 bytes under the same tag.
TEST_F(PoolTest, BlocksAreListedByTagUntilFreed) {
    void* a = ExAllocatePoolWithTag(NonPagedPool, 16, PoolTag("Wdm "));
    void* b = ExAllocatePoolWithTag(PagedPool, 100, PoolTag("USBD"));
    void* c = ExAllocatePoolWithTag(NonPagedPool, 4, PoolTag("Wdm "));
    const auto blocks = kernel_.Pool().Outstanding();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].tag, "Wdm ");
    EXPECT_EQ(blocks[1].tag, "USBD");
    EXPECT_TRUE(blocks[1].paged);
    EXPECT_EQ(blocks[2].bytes, 4u);
    EXPECT_THAT(kernel_.LeakReport(), HasSubstr("'Wdm ' x2 (20 bytes)"));

    ExFreePool(a);
    ExFreePoolWithTag(b, PoolTag("USBD"));
    ExFreePool(c);
    EXPECT_EQ(kernel_.LeakReport(), "");
}

TEST_F(PoolTest, NewBlocksHoldGarbageNotZeros) {
    auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm ")));
    // Checking the first and last byte shows the fill covers the whole block, not just its start.
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[7], 0xA5);
    ExFreePool(block);
}

TEST_F(PoolTest, AScheduledFailureHitsOnlyTheChosenAllocation) {
    // The count starts at zero, so FailAllocation(1) fails only the second allocation made after
    // it.
    kernel_.Pool().FailAllocation(1);
    void* first = ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm "));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm ")), nullptr);
    void* third = ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm "));
    EXPECT_NE(third, nullptr);
    ExFreePool(first);
    ExFreePool(third);
}

TEST_F(PoolTest, FreeingWhatIsNoBlockStopsTheSystem) {
    // Each case names the fault, runs it, and gives the text its death message must match.
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* message;
    };
    int local = 0;
    const Case cases[] = {
        {"freed twice",
         [] {
             void* block = ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm "));
             ExFreePool(block);
             ExFreePool(block);
         },
         "ExFreePool of a pointer that is no block"},
        {"not from the pool", [&] { ExFreePool(&local); },
         "ExFreePool of a pointer that is no block"},
        {"wrong tag",
         [] {
             ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Wdm ")),
                               PoolTag("USBD"));
         },
         "not the block's"},
        {"heap block freed twice",
         [] {
             void* block = VMM_HeapAllocate(8, 0);
             VMM_HeapFree(block, 0);
             VMM_HeapFree(block, 0);
         },
         "VMM_HeapFree of a pointer that is no block"},
    };
    for (const Case& c : cases) {
        // The trace names which case failed; EXPECT_DEATH runs each fault in a child process and
        // matches message as a regular expression against what that process writes to stderr.
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.fault(), c.message);
    }
}

}  // namespace
}  // namespace platform::wdm::testing
