#pragma once
// Executive services of the stand-in: pool memory with tags, the system work queue and the
// interlocked list functions.
//
// Every pool block is tracked by tag until freed, so a test can fail on a leak (see
// platform::wdm::Kernel::Pool()). New blocks are not zeroed: they are filled with 0xA5, so
// code that forgets to initialise a block reads garbage, as it would on the real system.
// Paged pool at DISPATCH_LEVEL, a block freed twice or a pointer that is no block stop the
// system.
//
// Work items run one after another, in queue order, on the kernel's system worker thread at
// PASSIVE_LEVEL. Queueing an item that is still queued stops the system.
#include "platform/wdm/ke.h"
#include "platform/wdm/nt_types.h"

typedef enum POOL_TYPE {
    NonPagedPool = 0,
    PagedPool = 1,
    NonPagedPoolMustSucceed = 2,
    NonPagedPoolCacheAligned = 4,
    PagedPoolCacheAligned = 5,
} POOL_TYPE;

// The tag of four characters as they appear in memory: PoolTag("Wdm ").
constexpr ULONG PoolTag(const char (&text)[5]) {
    return static_cast<ULONG>(static_cast<UCHAR>(text[0])) |
           static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
           static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 |
           static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}

// Null when the pool is exhausted (or a test made this allocation fail).
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes);  // tag "None"
void ExFreePool(PVOID block);
void ExFreePoolWithTag(PVOID block, ULONG tag);  // the tag must be the block's

// ---------------------------------------------------------------------------------------
// System work items.

typedef void (*PWORKER_THREAD_ROUTINE)(PVOID parameter);

typedef struct WORK_QUEUE_ITEM {
    LIST_ENTRY List;
    PWORKER_THREAD_ROUTINE WorkerRoutine;
    PVOID Parameter;
} WORK_QUEUE_ITEM, *PWORK_QUEUE_ITEM;

typedef enum WORK_QUEUE_TYPE {
    CriticalWorkQueue = 0,
    DelayedWorkQueue = 1,
    HyperCriticalWorkQueue = 2,
} WORK_QUEUE_TYPE;

inline void ExInitializeWorkItem(PWORK_QUEUE_ITEM item, PWORKER_THREAD_ROUTINE routine,
                                 PVOID parameter) {
    item->WorkerRoutine = routine;
    item->Parameter = parameter;
    item->List.Flink = nullptr;
    item->List.Blink = nullptr;
}

// Callable at IRQL <= DISPATCH_LEVEL. All queue types share the one worker thread.
void ExQueueWorkItem(PWORK_QUEUE_ITEM item, WORK_QUEUE_TYPE type);

// ---------------------------------------------------------------------------------------
// List operations under a spin lock (callable at IRQL <= DISPATCH_LEVEL).

// Return the list's previous tail / head entry, or null when the list was empty.
PLIST_ENTRY ExfInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
PLIST_ENTRY ExfInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
// The removed first entry, or null when the list was empty.
PLIST_ENTRY ExfInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock);

inline PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry,
                                               PKSPIN_LOCK lock) {
    return ExfInterlockedInsertTailList(head, entry, lock);
}
inline PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry,
                                               PKSPIN_LOCK lock) {
    return ExfInterlockedInsertHeadList(head, entry, lock);
}
inline PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
    return ExfInterlockedRemoveHeadList(head, lock);
}
