// Pool memory with tags.
#include <string>

#include "platform/wdm/ex.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/thread_state.h"

namespace {

bool IsPaged(POOL_TYPE type) {
    return type == PagedPool || type == PagedPoolCacheAligned;
}

// Spells the tag as four characters, lowest byte first: tag 0x64636261 gives "abcd". The pool
// records this text, and ExFreePoolWithTag compares against it.
std::string TagText(ULONG tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

}  // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
    // Paged allocations allow at most APC_LEVEL and all others DISPATCH_LEVEL. The routine name
    // passed with the limit says which of the two was broken.
    platform::wdm::RequireIrqlAtMost(
        IsPaged(type) ? APC_LEVEL : DISPATCH_LEVEL,
        IsPaged(type) ? "ExAllocatePoolWithTag(PagedPool)" : "ExAllocatePoolWithTag");
    return platform::wdm::Kernel::Current().Pool().Allocate(bytes, TagText(tag), IsPaged(type),
                                                            false);
}

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) {
    return ExAllocatePoolWithTag(type, bytes, PoolTag("None"));
}

void ExFreePool(PVOID block) {
    // The general limit is checked first. The stricter APC_LEVEL limit applies only once the
    // lookup shows the block is paged. A block the pool cannot find skips that check and goes to
    // Free as is.
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "ExFreePool");
    auto& pool = platform::wdm::Kernel::Current().Pool();
    const auto record = pool.Find(block);
    if (record && record->paged) {
        platform::wdm::RequireIrqlAtMost(APC_LEVEL, "ExFreePool of a paged block");
    }
    pool.Free(block, "ExFreePool");
}

void ExFreePoolWithTag(PVOID block, ULONG tag) {
    // Only a block the pool knows has its tag compared. An unknown block goes straight on to
    // ExFreePool.
    const auto record = platform::wdm::Kernel::Current().Pool().Find(block);
    if (record && record->tag != TagText(tag)) {
        WdmBugCheck("ExFreePoolWithTag with a tag that is not the block's");
    }
    ExFreePool(block);
}
