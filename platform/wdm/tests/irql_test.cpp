// Breaking the IRQL and locking rules stops the system with a message naming the fault.
#include <gtest/gtest.h>

#include <functional>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

class IrqlTest : public KernelTest {
protected:
    IrqlTest() {
        // Set up in the constructor, so every case starts with a free lock and mutex and an
        // unsignalled event.
        KeInitializeSpinLock(&lock_);
        KeInitializeEvent(&event_, NotificationEvent, FALSE);
        ExInitializeFastMutex(&mutex_);
    }

    // Runs `body` holding a spin lock, i.e. at DISPATCH_LEVEL.
    void AtDispatch(const std::function<void()>& body) {
        // Raises to DISPATCH_LEVEL and returns the previous level, which the release restores.
        const KIRQL old = KfAcquireSpinLock(&lock_);
        body();
        KfReleaseSpinLock(&lock_, old);
    }

    KSPIN_LOCK lock_;
    KEVENT event_;
    FAST_MUTEX mutex_;
};

void PageableRoutine() {
    // Stops the system when reached at IRQL 2; the message names this routine.
    PAGED_CODE();
}

TEST_F(IrqlTest, ViolationsStopTheSystem) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* message;
    };
    LARGE_INTEGER ten_ms;
    // Ten milliseconds, relative: negative, in 100-nanosecond units.
    ten_ms.QuadPart = -10 * 10000;
    // The messages are regular expressions, which is why the parentheses around PagedPool are
    // escaped.
    const Case cases[] = {
        {"wait at dispatch",
         [&] {
             AtDispatch(
                 [&] { KeWaitForSingleObject(&event_, Executive, KernelMode, FALSE, &ten_ms); });
         },
         "KeWaitForSingleObject blocks at DISPATCH_LEVEL"},
        {"delay at dispatch",
         [&] { AtDispatch([&] { KeDelayExecutionThread(KernelMode, FALSE, &ten_ms); }); },
         "KeDelayExecutionThread blocks at DISPATCH_LEVEL"},
        {"paged pool at dispatch",
         [&] { AtDispatch([] { ExAllocatePoolWithTag(PagedPool, 8, PoolTag("Test")); }); },
         "ExAllocatePoolWithTag\\(PagedPool\\) called at IRQL 2"},
        {"registry at dispatch",
         [&] {
             AtDispatch([] {
                 HANDLE key;
                 ZwOpenKey(&key, KEY_READ, nullptr);
             });
         },
         "ZwOpenKey called at IRQL 2"},
        {"fast mutex at dispatch", [&] { AtDispatch([&] { ExAcquireFastMutex(&mutex_); }); },
         "ExAcquireFastMutex called at IRQL 2"},
        {"pageable code at dispatch", [&] { AtDispatch([] { PageableRoutine(); }); },
         "pageable routine PageableRoutine runs at IRQL 2"},
        {"spin lock taken twice", [&] { AtDispatch([&] { KfAcquireSpinLock(&lock_); }); },
         "acquired again by the thread that holds it"},
        {"spin lock released by a stranger", [&] { KfReleaseSpinLock(&lock_, PASSIVE_LEVEL); },
         "released by a thread that does not hold it"},
        {"fast mutex taken twice",
         [&] {
             ExAcquireFastMutex(&mutex_);
             ExAcquireFastMutex(&mutex_);
         },
         "by the thread that holds it"},
        {"work item returns at dispatch",
         [&] {
             // Static so the captureless work routine can reach them. The routine returns still
             // holding the lock, so at IRQL 2.
             static KSPIN_LOCK forgotten;
             static WORK_QUEUE_ITEM item;
             ExInitializeWorkItem(
                 &item, [](PVOID) { KfAcquireSpinLock(&forgotten); }, nullptr);
             ExQueueWorkItem(&item, DelayedWorkQueue);
             kernel_.DrainWorkItems();
         },
         "work item returned at IRQL 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in its own death-test child, so a lock or mutex one case holds does not
        // carry into the next.
        EXPECT_DEATH(c.fault(), c.message);
    }
}

// A zero timeout makes the wait a poll that cannot block, so it is allowed at DISPATCH_LEVEL, as
// are nonpaged pool and queueing. The queued item runs only on the later drain.
TEST_F(IrqlTest, PollingWaitsAndQueueingAreAllowedAtDispatchLevel) {
    LARGE_INTEGER poll;
    poll.QuadPart = 0;
    WORK_QUEUE_ITEM item;
    bool ran = false;
    ExInitializeWorkItem(
        &item, [](PVOID flag) { *static_cast<bool*>(flag) = true; }, &ran);
    AtDispatch([&] {
        EXPECT_EQ(KeWaitForSingleObject(&event_, Executive, KernelMode, FALSE, &poll),
                  STATUS_TIMEOUT);
        ExQueueWorkItem(&item, DelayedWorkQueue);
        ExFreePool(ExAllocatePoolWithTag(NonPagedPool, 8, PoolTag("Test")));
    });
    kernel_.DrainWorkItems();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform::wdm::testing
