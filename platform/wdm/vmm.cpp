// VMM services: device blocks, the heap and the system time.
#include "platform/wdm/vmm.h"

#include <algorithm>
#include <cstring>

#include "platform/wdm/kernel.h"

using platform::wdm::Kernel;

// The directory refuses a second block with the same trimmed name, and that refusal comes back as
// FALSE.
BOOLEAN VMM_Add_DDB(PVxD_Desc_Block ddb) {
    return Kernel::Current().Vxd().Add(ddb) ? TRUE : FALSE;
}

BOOLEAN VMM_Remove_DDB(PVxD_Desc_Block ddb) {
    return Kernel::Current().Vxd().Remove(ddb) ? TRUE : FALSE;
}

PVOID VMM_HeapAllocate(ULONG bytes, ULONG flags) {
    // Only HEAPZEROINIT is taken from `flags`; every other bit is ignored.
    return Kernel::Current().VmmHeap().Allocate(bytes, "Heap", false, (flags & HEAPZEROINIT) != 0);
}

PVOID VMM_HeapReAllocate(PVOID block, ULONG bytes, ULONG flags) {
    auto& heap = Kernel::Current().VmmHeap();
    const auto old = heap.Find(block);
    // A pointer the heap does not track causes a bug check rather than a null return.
    if (!old) WdmBugCheck("VMM_HeapReAllocate of a pointer that is no heap block");
    PVOID grown = heap.Allocate(bytes, "Heap", false, (flags & HEAPZEROINIT) != 0);
    if (grown == nullptr) return nullptr;
    // Copies the smaller of the old and new sizes. The old block is freed only after the new one
    // exists, so a null result leaves it valid.
    std::memcpy(grown, block, std::min<std::size_t>(old->bytes, bytes));
    heap.Free(block, "VMM_HeapReAllocate");
    return grown;
}

BOOLEAN VMM_HeapFree(PVOID block, ULONG /*flags*/) {
    Kernel::Current().VmmHeap().Free(block, "VMM_HeapFree");
    return TRUE;
}

ULONG VMM_GetLastUpdatedSystemTime() {
    // The tick is truncated to 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
    return static_cast<ULONG>(Kernel::Current().SystemClock().TickMs());
}
