// The per-thread IRQL, spin locks and the deferred completions.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/wdm/ke.h"
#include "platform/wdm/thread_state.h"

namespace platform::wdm {

// Each thread gets its own state on first use; its address also serves as the thread's identity.
ThreadState& CurrentThread() {
    thread_local ThreadState state;
    return state;
}

// The address of the thread-local state is unique among live threads and not zero, so it marks a
// spin lock's owner while 0 means free.
ULONG_PTR ThreadToken() {
    return reinterpret_cast<ULONG_PTR>(&CurrentThread());
}

void RequireIrqlAtMost(KIRQL max, const char* routine) {
    const KIRQL irql = CurrentThread().irql;
    if (irql <= max) return;
    const std::string what = std::string(routine) + " called at IRQL " + std::to_string(irql) +
                             " (allowed up to " + std::to_string(max) + ")";
    WdmBugCheck(what.c_str());
}

void QueueDpc(std::function<void()> completion) {
    CurrentThread().dpcs.push_back(std::move(completion));
}

// Runs queued completions in order, each at DISPATCH_LEVEL; it returns at once at DISPATCH_LEVEL
// or above, while dpc_hold is set, or inside a running completion, so completions queued by one
// are drained by the same loop instead of nesting.
void RunDpcs() {
    ThreadState& thread = CurrentThread();
    if (thread.irql >= DISPATCH_LEVEL || thread.dpc_hold > 0 || thread.running_dpcs) return;
    thread.running_dpcs = true;
    while (!thread.dpcs.empty()) {
        std::function<void()> completion = std::move(thread.dpcs.front());
        thread.dpcs.pop_front();
        // The caller's IRQL is restored after each completion, which must itself leave IRQL at
        // DISPATCH_LEVEL.
        const KIRQL old = thread.irql;
        thread.irql = DISPATCH_LEVEL;
        completion();
        if (thread.irql != DISPATCH_LEVEL) {
            WdmBugCheck("a completion routine returned at an IRQL other than DISPATCH_LEVEL");
        }
        thread.irql = old;
    }
    thread.running_dpcs = false;
}

namespace {

// The holder is checked first, since spinning on a lock this thread owns would never end.
void AcquireLockWord(PKSPIN_LOCK lock) {
    const ULONG_PTR me = ThreadToken();
    if (__atomic_load_n(lock, __ATOMIC_ACQUIRE) == me) {
        WdmBugCheck("spin lock acquired again by the thread that holds it (deadlock)");
    }
    ULONG_PTR expected = 0;
    while (!__atomic_compare_exchange_n(lock, &expected, me, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
        // A failed compare-exchange writes the current owner into expected, so it is reset to 0
        // before each retry.
        expected = 0;
        std::this_thread::yield();
    }
}

void ReleaseLockWord(PKSPIN_LOCK lock) {
    if (__atomic_load_n(lock, __ATOMIC_RELAXED) != ThreadToken()) {
        WdmBugCheck("spin lock released by a thread that does not hold it");
    }
    // Release order publishes the writes made under the lock to the next thread that acquires it.
    __atomic_store_n(lock, ULONG_PTR{0}, __ATOMIC_RELEASE);
}

}  // namespace
}  // namespace platform::wdm

using platform::wdm::CurrentThread;

void WdmBugCheck(const char* what) {
    std::fprintf(stderr, "*** WDM BUG CHECK: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

KIRQL KeGetCurrentIrql() {
    return CurrentThread().irql;
}

// Raising to the current level is allowed; the previous IRQL goes to *old_irql.
void KeRaiseIrql(KIRQL new_irql, PKIRQL old_irql) {
    auto& thread = CurrentThread();
    if (new_irql < thread.irql) WdmBugCheck("KeRaiseIrql to an IRQL below the current one");
    *old_irql = thread.irql;
    thread.irql = new_irql;
}

// Lowering can make queued completions runnable, so they run here; releasing a spin lock back to
// PASSIVE_LEVEL, for example, drains the queue.
void KeLowerIrql(KIRQL new_irql) {
    auto& thread = CurrentThread();
    if (new_irql > thread.irql) WdmBugCheck("KeLowerIrql to an IRQL above the current one");
    thread.irql = new_irql;
    platform::wdm::RunDpcs();
}

void KeCheckPagedCode(const char* routine) {
    if (CurrentThread().irql <= APC_LEVEL) return;
    const std::string what = std::string("pageable routine ") + routine + " runs at IRQL " +
                             std::to_string(CurrentThread().irql);
    WdmBugCheck(what.c_str());
}

// IRQL is raised before the word is taken; the returned IRQL is what the matching
// KfReleaseSpinLock lowers back to.
KIRQL KfAcquireSpinLock(PKSPIN_LOCK lock) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "KfAcquireSpinLock");
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    platform::wdm::AcquireLockWord(lock);
    return old;
}

// The word is released before lowering, since lowering may run completions that take the same
// lock.
void KfReleaseSpinLock(PKSPIN_LOCK lock, KIRQL new_irql) {
    platform::wdm::ReleaseLockWord(lock);
    KeLowerIrql(new_irql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
    if (CurrentThread().irql != DISPATCH_LEVEL) {
        WdmBugCheck("KeAcquireSpinLockAtDpcLevel called below DISPATCH_LEVEL");
    }
    platform::wdm::AcquireLockWord(lock);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) {
    platform::wdm::ReleaseLockWord(lock);
}
