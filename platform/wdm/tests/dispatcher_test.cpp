// Events, waits and delays on the virtual clock, the system worker, locks and lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/wdm/tests/kernel_fixture.h"

namespace platform::wdm::testing {
namespace {

using ::testing::ElementsAre;

// Relative times are negative counts of 100-nanosecond units, so 250 ms becomes -2,500,000.
LARGE_INTEGER RelativeMs(LONGLONG ms) {
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

// A work item that runs a lambda and records where it ran.
struct Job {
    // Set up in the constructor with Run and this Job as context, so the Job must stay in place
    // until the item has run.
    WORK_QUEUE_ITEM item;
    std::function<void()> body;
    // Stays HIGH_LEVEL until Run records the real level, so a job that never ran fails the
    // PASSIVE_LEVEL check.
    KIRQL irql = HIGH_LEVEL;
    std::thread::id thread;

    explicit Job(std::function<void()> b) : body(std::move(b)) {
        ExInitializeWorkItem(&item, &Run, this);
    }
    void Queue() { ExQueueWorkItem(&item, DelayedWorkQueue); }
    static void Run(PVOID context) {
        auto* job = static_cast<Job*>(context);
        job->irql = KeGetCurrentIrql();
        job->thread = std::this_thread::get_id();
        job->body();
    }
};

using DispatcherTest = KernelTest;

// The event is never set and nothing is queued, so the wait moves the virtual clock forward by
// exactly its 250 ms.
TEST_F(DispatcherTest, TimedWaitTimesOutAfterItsTimeOnTheVirtualClock) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    LARGE_INTEGER timeout = RelativeMs(250);
    const std::int64_t start = clock_.TickMs();
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout),
              STATUS_TIMEOUT);
    EXPECT_EQ(clock_.TickMs() - start, 250);
}

TEST_F(DispatcherTest, SynchronizationEventsResetWhenTakenNotificationEventsStaySignalled) {
    KEVENT sync, notification;
    KeInitializeEvent(&sync, SynchronizationEvent, FALSE);
    KeInitializeEvent(&notification, NotificationEvent, FALSE);
    LARGE_INTEGER poll = RelativeMs(0);
    // KeSetEvent returns the previous state: 0 for the first set, then 1, because nothing has
    // taken the synchronization event's signal yet.
    EXPECT_EQ(KeSetEvent(&sync, IO_NO_INCREMENT, FALSE), 0);
    EXPECT_EQ(KeSetEvent(&sync, IO_NO_INCREMENT, FALSE), 1);
    KeSetEvent(&notification, IO_NO_INCREMENT, FALSE);
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
    // The first poll took the synchronization event's signal, so a zero-time poll now times out.
    // The notification event stays signalled for both of its polls below.
    EXPECT_EQ(KeWaitForSingleObject(&sync, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll),
              STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll),
              STATUS_SUCCESS);
    KeClearEvent(&notification);
    EXPECT_EQ(KeReadStateEvent(&notification), 0);
}

// Queued work runs before the wait lets any time pass. Here that work sets the event, so the wait
// succeeds with the clock still at 0.
TEST_F(DispatcherTest, AWaitLetsQueuedWorkSignalTheEventBeforeAnyTimePasses) {
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    Job job([&] { KeSetEvent(&event, IO_NO_INCREMENT, FALSE); });
    job.Queue();
    LARGE_INTEGER timeout = RelativeMs(1000);
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout),
              STATUS_SUCCESS);
    EXPECT_EQ(clock_.TickMs(), 0);
    // Without time-out, the same.
    job.Queue();
    // The first wait reset the synchronization event, so only the requeued job can satisfy this
    // untimed wait.
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
}

TEST_F(DispatcherTest, WorkItemsRunInQueueOrderAtPassiveLevelOnTheWorker) {
    std::vector<int> order;
    Job first([&] { order.push_back(1); });
    Job second([&] { order.push_back(2); });
    Job third([&] { order.push_back(3); });
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    const KIRQL irql = KfAcquireSpinLock(&lock);  // queueing is allowed at DISPATCH_LEVEL
    for (Job* job : {&first, &second, &third}) job->Queue();
    KfReleaseSpinLock(&lock, irql);
    // Runs the queue on the worker thread, where each job records its IRQL and thread id.
    kernel_.DrainWorkItems();
    EXPECT_THAT(order, ElementsAre(1, 2, 3));
    for (const Job* job : {&first, &second, &third}) {
        EXPECT_EQ(job->irql, PASSIVE_LEVEL);
        EXPECT_NE(job->thread, std::this_thread::get_id());
    }
}

TEST_F(DispatcherTest, DelayRunsQueuedWorkFirstThenPassesItsTime) {
    std::int64_t ran_at = -1;
    Job job([&] { ran_at = clock_.TickMs(); });
    job.Queue();
    LARGE_INTEGER delay = RelativeMs(10);
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &delay), STATUS_SUCCESS);
    // The job ran at tick 0, before the delay passed its 10 ms.
    EXPECT_EQ(ran_at, 0);
    EXPECT_EQ(clock_.TickMs(), 10);
}

TEST_F(DispatcherTest, AWorkerBlockedInAWaitCountsAsSettled) {
    KEVENT go;
    KeInitializeEvent(&go, NotificationEvent, FALSE);
    bool done = false;
    Job job([&] {
        // The worker blocks here with no timeout. The first drain still returns, counting the
        // blocked worker as settled, so done stays false.
        KeWaitForSingleObject(&go, Executive, KernelMode, FALSE, nullptr);
        done = true;
    });
    job.Queue();
    kernel_.DrainWorkItems();
    EXPECT_FALSE(done);
    // Setting the event frees the worker, and the second drain lets it finish.
    KeSetEvent(&go, IO_NO_INCREMENT, FALSE);
    kernel_.DrainWorkItems();
    EXPECT_TRUE(done);
}

TEST_F(DispatcherTest, FastMutexExcludesTheWorkerAndHoldsApcLevel) {
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);
    bool worker_got_it = false;
    Job job([&] {
        ExAcquireFastMutex(&mutex);
        worker_got_it = true;
        ExReleaseFastMutex(&mutex);
    });
    // Holding the mutex raises this thread to APC_LEVEL. The worker's acquire blocks until the
    // release, so the first drain leaves worker_got_it false.
    ExAcquireFastMutex(&mutex);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    job.Queue();
    kernel_.DrainWorkItems();
    EXPECT_FALSE(worker_got_it);
    ExReleaseFastMutex(&mutex);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    kernel_.DrainWorkItems();
    EXPECT_TRUE(worker_got_it);
}

TEST_F(DispatcherTest, SpinLocksRaiseToDispatchLevelAndRestoreTheCallersLevel) {
    KSPIN_LOCK outer, inner;
    KeInitializeSpinLock(&outer);
    KeInitializeSpinLock(&inner);
    KIRQL old;
    KeAcquireSpinLock(&outer, &old);
    EXPECT_EQ(old, PASSIVE_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    // Taking and releasing a lock at DPC level leaves the IRQL at DISPATCH_LEVEL; only the outer
    // release restores old.
    KeAcquireSpinLockAtDpcLevel(&inner);
    KeReleaseSpinLockFromDpcLevel(&inner);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    KeReleaseSpinLock(&outer, old);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(DispatcherTest, InterlockedListsReportThePreviousEndsAndEmptiness) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    LIST_ENTRY head, a, b, c;
    InitializeListHead(&head);
    // Each insert returns the entry that was at that end before, or nullptr on an empty list: tail
    // a gives null, tail b gives a, head c gives a. The removes then yield c, a, b, and nullptr
    // once the list is empty.
    EXPECT_EQ(ExfInterlockedInsertTailList(&head, &a, &lock), nullptr);
    EXPECT_EQ(ExfInterlockedInsertTailList(&head, &b, &lock), &a);
    EXPECT_EQ(ExfInterlockedInsertHeadList(&head, &c, &lock), &a);
    EXPECT_EQ(ExfInterlockedRemoveHeadList(&head, &lock), &c);
    EXPECT_EQ(ExfInterlockedRemoveHeadList(&head, &lock), &a);
    EXPECT_EQ(ExfInterlockedRemoveHeadList(&head, &lock), &b);
    EXPECT_EQ(ExfInterlockedRemoveHeadList(&head, &lock), nullptr);
    // The lock is back at 0 after every call, so none of them left it held.
    EXPECT_EQ(lock, 0u);
}

}  // namespace
}  // namespace platform::wdm::testing
