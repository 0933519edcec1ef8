// List operations under a spin lock.
#include "platform/wdm/ex.h"

// Returns the entry that was last before the insert, or null when the list was empty; it is read
// before InsertTailList changes head->Blink.
PLIST_ENTRY ExfInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
    const KIRQL irql = KfAcquireSpinLock(lock);
    PLIST_ENTRY previous = IsListEmpty(head) ? nullptr : head->Blink;
    InsertTailList(head, entry);
    KfReleaseSpinLock(lock, irql);
    return previous;
}

// Returns the former first entry, or null, read from head->Flink before InsertHeadList changes it.
PLIST_ENTRY ExfInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
    const KIRQL irql = KfAcquireSpinLock(lock);
    PLIST_ENTRY previous = IsListEmpty(head) ? nullptr : head->Flink;
    InsertHeadList(head, entry);
    KfReleaseSpinLock(lock, irql);
    return previous;
}

// Null on an empty list; the test and the removal share one hold of the lock.
PLIST_ENTRY ExfInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
    const KIRQL irql = KfAcquireSpinLock(lock);
    PLIST_ENTRY entry = IsListEmpty(head) ? nullptr : RemoveHeadList(head);
    KfReleaseSpinLock(lock, irql);
    return entry;
}
