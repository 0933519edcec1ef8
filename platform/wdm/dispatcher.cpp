// Events, waits, delays and fast mutexes.
#include "platform/wdm/dispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/wdm/kernel.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/work_queue.h"

namespace platform::wdm {

// Wakes waiters in two ways. Threads blocked on the condition recheck their predicates, and
// threads letting clock time pass end their sleep through their stop sources. The work queue is
// told through SignalSeen first.
void Dispatcher::NotifyAll() {
    work_.SignalSeen();
    changed_.notify_all();
    std::lock_guard lock(sleepers_mutex_);
    for (std::stop_source* sleeper : sleepers_) sleeper->request_stop();
}

// The predicate is rechecked after every wake, so spurious wakes and signals for other objects
// just loop. The worker is marked blocked only while it waits.
void Dispatcher::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
    while (!ready()) {
        work_.MarkBlocked();
        changed_.wait(lock);
    }
    work_.MarkRunning();
}

// Registers the address of the scope's own stop source, which stays valid because the scope cannot
// be copied. The destructor removes it under the same lock, so NotifyAll never touches a sleep
// that has ended.
Dispatcher::SleeperScope::SleeperScope(Dispatcher& dispatcher) : dispatcher_(dispatcher) {
    std::lock_guard lock(dispatcher_.sleepers_mutex_);
    dispatcher_.sleepers_.push_back(&source_);
}

Dispatcher::SleeperScope::~SleeperScope() {
    std::lock_guard lock(dispatcher_.sleepers_mutex_);
    auto& sleepers = dispatcher_.sleepers_;
    sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &source_));
}

namespace {

// 100 ns units between 1 January 1601 and 1 January 1970.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;

// Converts the clock's wall time to 100 ns units since 1601, the kernel's system time format.
std::int64_t SystemTime100ns(Kernel& kernel) {
    using namespace std::chrono;
    const auto since_unix = kernel.SystemClock().WallNow().time_since_epoch();
    return kUnixEpochIn100ns + duration_cast<nanoseconds>(since_unix).count() / 100;
}

// Milliseconds until a kernel time-out ends (negative = relative 100 ns units, positive =
// absolute system time), rounded up.
std::int64_t TimeoutMs(Kernel& kernel, const LARGE_INTEGER& timeout) {
    // For an absolute time, units becomes now minus the deadline, which is negative while the
    // deadline is ahead. Example: -15000 (1.5 ms relative) gives (15000 + 9999) / 10000 = 2 ms.
    // Zero, or an absolute time already past, gives 0.
    std::int64_t units = timeout.QuadPart;
    if (units > 0) units = SystemTime100ns(kernel) - units;
    if (units >= 0) return 0;
    return (-units + 9999) / 10000;
}

// Accepts any object whose header type is one of the two event types. Null or any other type stops
// the system, with the routine's name in the message.
PKEVENT CheckedEvent(PVOID object, const char* routine) {
    auto* event = static_cast<PKEVENT>(object);
    if (event == nullptr ||
        (event->Header.Type != NotificationEvent && event->Header.Type != SynchronizationEvent)) {
        const std::string what =
            std::string(routine) + " on an object that is no initialised event";
        WdmBugCheck(what.c_str());
    }
    return event;
}

// Takes the signal: true when the event was signalled (a synchronisation event resets).
bool ConsumeLocked(PKEVENT event) {
    // A notification event stays signalled for every waiter; a synchronisation event releases one
    // waiter and resets.
    if (event->Header.SignalState <= 0) return false;
    if (event->Header.Type == SynchronizationEvent) event->Header.SignalState = 0;
    return true;
}

bool Consume(Kernel& kernel, PKEVENT event) {
    std::lock_guard lock(kernel.Sync().Mutex());
    return ConsumeLocked(event);
}

NTSTATUS WaitWithoutTimeout(Kernel& kernel, PKEVENT event) {
    // In real time, or on the system worker, the thread just blocks and other threads drive the
    // system.
    if (!CurrentThread().is_worker && !kernel.RealTime()) {
        // Other threads let the system run on: queued work, then time up to the next
        // device event, as long as either can still bring the signal.
        for (;;) {
            // Queued work runs first, because one of the items may set the event.
            kernel.DrainWorkItems();
            if (Consume(kernel, event)) return STATUS_SUCCESS;
            const auto next = kernel.Usb().NextEventTick();
            // With no device event pending, passing time here cannot bring the signal, so the
            // thread falls through to block on the condition.
            if (!next) break;
            // Passes at least 1 ms. Example: at tick 100 with the next event at 103, 3 ms pass;
            // with the next event at or before 100, 1 ms passes. PassTime stops early once the
            // event is consumed.
            const std::int64_t step =
                std::max<std::int64_t>(1, *next - kernel.SystemClock().TickMs());
            if (kernel.PassTime(step, [&] { return Consume(kernel, event); })) {
                return STATUS_SUCCESS;
            }
        }
    }
    std::unique_lock lock(kernel.Sync().Mutex());
    kernel.Sync().WaitUntil(lock, [&] { return ConsumeLocked(event); });
    return STATUS_SUCCESS;
}

}  // namespace
}  // namespace platform::wdm

using platform::wdm::Kernel;

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN signalled) {
    event->Header.Type = static_cast<UCHAR>(type);
    event->Header.Absolute = 0;
    // Size counts the event in LONG units.
    event->Header.Size = sizeof(KEVENT) / sizeof(LONG);
    event->Header.Inserted = 0;
    event->Header.SignalState = signalled ? 1 : 0;
    InitializeListHead(&event->Header.WaitListHead);
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY /*increment*/, BOOLEAN /*wait*/) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "KeSetEvent");
    Kernel& kernel = Kernel::Current();
    LONG previous;
    {
        // The state changes under the dispatcher lock. Waiters are woken only after the lock is
        // released, so they can take it at once.
        std::lock_guard lock(kernel.Sync().Mutex());
        platform::wdm::CheckedEvent(event, "KeSetEvent");
        previous = event->Header.SignalState;
        event->Header.SignalState = 1;
    }
    kernel.Sync().NotifyAll();
    return previous;
}

LONG KeResetEvent(PRKEVENT event) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "KeResetEvent");
    std::lock_guard lock(Kernel::Current().Sync().Mutex());
    platform::wdm::CheckedEvent(event, "KeResetEvent");
    const LONG previous = event->Header.SignalState;
    event->Header.SignalState = 0;
    return previous;
}

void KeClearEvent(PRKEVENT event) {
    // The previous state is discarded.
    KeResetEvent(event);
}

LONG KeReadStateEvent(PRKEVENT event) {
    std::lock_guard lock(Kernel::Current().Sync().Mutex());
    platform::wdm::CheckedEvent(event, "KeReadStateEvent");
    return event->Header.SignalState;
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON /*reason*/, KPROCESSOR_MODE /*mode*/,
                               BOOLEAN /*alertable*/, PLARGE_INTEGER timeout) {
    using namespace platform::wdm;
    Kernel& kernel = Kernel::Current();
    PKEVENT event;
    {
        std::lock_guard lock(kernel.Sync().Mutex());
        event = CheckedEvent(object, "KeWaitForSingleObject");
    }
    // A zero time-out only polls, which is allowed up to DISPATCH_LEVEL. Any wait that can block
    // must start below it.
    if (timeout != nullptr && timeout->QuadPart == 0) {
        RequireIrqlAtMost(DISPATCH_LEVEL, "KeWaitForSingleObject");
        return Consume(kernel, event) ? STATUS_SUCCESS : STATUS_TIMEOUT;
    }
    if (CurrentThread().irql >= DISPATCH_LEVEL) {
        WdmBugCheck("KeWaitForSingleObject blocks at DISPATCH_LEVEL or above");
    }
    // Pending DPCs run before the first check, since one of them may set the event.
    RunDpcs();
    if (Consume(kernel, event)) return STATUS_SUCCESS;
    // A null time-out waits without limit.
    if (timeout == nullptr) return WaitWithoutTimeout(kernel, event);
    const std::int64_t ms = TimeoutMs(kernel, *timeout);
    // Returns STATUS_TIMEOUT when the time passes without the event being consumed.
    if (kernel.PassTime(ms, [&] { return Consume(kernel, event); })) return STATUS_SUCCESS;
    return STATUS_TIMEOUT;
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE /*mode*/, BOOLEAN /*alertable*/,
                                PLARGE_INTEGER interval) {
    using namespace platform::wdm;
    if (CurrentThread().irql >= DISPATCH_LEVEL) {
        WdmBugCheck("KeDelayExecutionThread blocks at DISPATCH_LEVEL or above");
    }
    RunDpcs();
    Kernel& kernel = Kernel::Current();
    // The interval must not be null. The empty predicate means the full time always passes, and
    // the call always returns STATUS_SUCCESS.
    kernel.PassTime(TimeoutMs(kernel, *interval), {});
    return STATUS_SUCCESS;
}

void KeQuerySystemTime(PLARGE_INTEGER current_time) {
    current_time->QuadPart = platform::wdm::SystemTime100ns(Kernel::Current());
}

// ---------------------------------------------------------------------------------------
// Fast mutexes: Count 1 = free, 0 = owned by Owner.

void ExInitializeFastMutex(PFAST_MUTEX mutex) {
    mutex->Count = 1;
    mutex->Owner = nullptr;
    mutex->Contention = 0;
    mutex->OldIrql = PASSIVE_LEVEL;
    KeInitializeEvent(&mutex->Event, SynchronizationEvent, FALSE);
}

namespace {

// Any Count other than 0 or 1 stops the system, with the routine's name in the message.
void CheckFastMutex(PFAST_MUTEX mutex, const char* routine) {
    if (mutex->Count != 0 && mutex->Count != 1) {
        const std::string what = std::string(routine) + " on a fast mutex that is not initialised";
        WdmBugCheck(what.c_str());
    }
}

// Must be called with the dispatcher lock held. It records the owner's thread token and the IRQL
// that release will restore.
bool TakeLocked(PFAST_MUTEX mutex, KIRQL old_irql) {
    if (mutex->Count != 1) return false;
    mutex->Count = 0;
    mutex->Owner = reinterpret_cast<PVOID>(platform::wdm::ThreadToken());
    mutex->OldIrql = old_irql;
    return true;
}

}  // namespace

void ExAcquireFastMutex(PFAST_MUTEX mutex) {
    using namespace platform::wdm;
    RequireIrqlAtMost(APC_LEVEL, "ExAcquireFastMutex");
    Kernel& kernel = Kernel::Current();
    KIRQL old;
    {
        std::unique_lock lock(kernel.Sync().Mutex());
        CheckFastMutex(mutex, "ExAcquireFastMutex");
        // Fast mutexes are not recursive: a second acquire by the owner would wait forever, so it
        // stops the system instead.
        if (mutex->Owner == reinterpret_cast<PVOID>(ThreadToken())) {
            WdmBugCheck("ExAcquireFastMutex by the thread that holds it (deadlock)");
        }
        // The IRQL is raised before the take, so old holds the caller's IRQL; it is stored in the
        // mutex for release to restore.
        KeRaiseIrql(APC_LEVEL, &old);
        if (!TakeLocked(mutex, old)) {
            // Contention counts acquisitions that had to wait, once per acquisition however long
            // the wait lasts.
            ++mutex->Contention;
            kernel.Sync().WaitUntil(lock, [&] { return TakeLocked(mutex, old); });
        }
    }
}

BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex) {
    using namespace platform::wdm;
    RequireIrqlAtMost(APC_LEVEL, "ExTryToAcquireFastMutex");
    std::lock_guard lock(Kernel::Current().Sync().Mutex());
    CheckFastMutex(mutex, "ExTryToAcquireFastMutex");
    // Unlike the blocking acquire, this raises the IRQL only when the mutex is taken; a failed try
    // leaves the IRQL unchanged.
    const KIRQL old = CurrentThread().irql;
    if (!TakeLocked(mutex, old)) return FALSE;
    CurrentThread().irql = APC_LEVEL;
    return TRUE;
}

void ExReleaseFastMutex(PFAST_MUTEX mutex) {
    using namespace platform::wdm;
    Kernel& kernel = Kernel::Current();
    KIRQL old;
    {
        std::lock_guard lock(kernel.Sync().Mutex());
        CheckFastMutex(mutex, "ExReleaseFastMutex");
        // Only the owning thread may release the mutex.
        if (mutex->Owner != reinterpret_cast<PVOID>(ThreadToken())) {
            WdmBugCheck("ExReleaseFastMutex by a thread that does not hold it");
        }
        old = static_cast<KIRQL>(mutex->OldIrql);
        mutex->Owner = nullptr;
        mutex->Count = 1;
    }
    // Waiters are woken after the lock is released. The IRQL saved at acquisition is restored
    // last, when the mutex is already free.
    kernel.Sync().NotifyAll();
    KeLowerIrql(old);
}
