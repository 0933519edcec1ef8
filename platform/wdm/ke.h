#pragma once
// Kernel synchronisation of the stand-in: the per-thread IRQL, spin locks, events and waits,
// delays, fast mutexes, interlocked operations and the system time.
//
// Every thread starts at PASSIVE_LEVEL. Blocking (a wait with a time-out other than zero,
// a delay, a fast mutex) at DISPATCH_LEVEL or above, pageable code there, a spin lock taken
// twice by its holder or released by another thread all stop the system (WdmBugCheck).
// Waits, delays and time-outs run on the kernel's platform::Clock; a thread other than the
// system worker lets the queued work items run before it sleeps, so a 10 ms pause is the
// moment the worker catches up, as on the real single-processor system.
#include "platform/wdm/nt_status.h"
#include "platform/wdm/nt_types.h"

typedef UCHAR KIRQL;
typedef KIRQL* PKIRQL;

inline constexpr KIRQL PASSIVE_LEVEL = 0;
inline constexpr KIRQL APC_LEVEL = 1;
inline constexpr KIRQL DISPATCH_LEVEL = 2;
inline constexpr KIRQL HIGH_LEVEL = 31;

KIRQL KeGetCurrentIrql();
void KeRaiseIrql(KIRQL new_irql, PKIRQL old_irql);  // new_irql must not be below the current
void KeLowerIrql(KIRQL new_irql);                   // new_irql must not be above the current

// Stops the system when the caller runs above APC_LEVEL; PAGED_CODE() marks a routine
// that may only run where page faults are allowed.
void KeCheckPagedCode(const char* routine);
#define PAGED_CODE() KeCheckPagedCode(__func__)

// ---------------------------------------------------------------------------------------
// Spin locks. The lock word holds its owner while taken.

typedef ULONG_PTR KSPIN_LOCK;
typedef KSPIN_LOCK* PKSPIN_LOCK;

inline void KeInitializeSpinLock(PKSPIN_LOCK lock) {
    *lock = 0;
}
KIRQL KfAcquireSpinLock(PKSPIN_LOCK lock);  // raises to DISPATCH_LEVEL, returns the old IRQL
void KfReleaseSpinLock(PKSPIN_LOCK lock, KIRQL new_irql);
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);  // caller already at DISPATCH_LEVEL
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

inline void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL old_irql) {
    *old_irql = KfAcquireSpinLock(lock);
}
inline void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL new_irql) {
    KfReleaseSpinLock(lock, new_irql);
}

// ---------------------------------------------------------------------------------------
// Events.

typedef enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;

typedef struct DISPATCHER_HEADER {
    UCHAR Type;  // EVENT_TYPE of an initialised event
    UCHAR Absolute;
    UCHAR Size;
    UCHAR Inserted;
    LONG SignalState;
    LIST_ENTRY WaitListHead;
} DISPATCHER_HEADER;

typedef struct KEVENT {
    DISPATCHER_HEADER Header;
} KEVENT, *PKEVENT, *PRKEVENT;

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN signalled);
// Signals the event; returns the previous state. A notification event releases every
// waiter and stays signalled; a synchronisation event releases one waiter and resets.
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
void KeClearEvent(PRKEVENT event);
LONG KeResetEvent(PRKEVENT event);  // clears, returns the previous state
LONG KeReadStateEvent(PRKEVENT event);

typedef enum KWAIT_REASON { Executive = 0, Suspended = 5, UserRequest = 6 } KWAIT_REASON;

// Waits for an event. `timeout` null = without limit; negative = relative, in 100 ns units;
// positive = absolute system time (KeQuerySystemTime). Returns STATUS_SUCCESS when
// signalled (a synchronisation event is reset by the wait), STATUS_TIMEOUT when the time ran
// out. At DISPATCH_LEVEL only a zero time-out is allowed.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode,
                               BOOLEAN alertable, PLARGE_INTEGER timeout);

// Sleeps for `interval` (negative = relative 100 ns units, positive = absolute time).
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);

// System time in 100 ns units since 1 January 1601 (UTC), from the kernel's clock.
void KeQuerySystemTime(PLARGE_INTEGER current_time);

// ---------------------------------------------------------------------------------------
// Fast mutexes: not recursive; held at APC_LEVEL.

typedef struct FAST_MUTEX {
    LONG Count;
    PVOID Owner;
    ULONG Contention;
    KEVENT Event;
    ULONG OldIrql;
} FAST_MUTEX, *PFAST_MUTEX;

void ExInitializeFastMutex(PFAST_MUTEX mutex);
void ExAcquireFastMutex(PFAST_MUTEX mutex);
void ExReleaseFastMutex(PFAST_MUTEX mutex);
BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX mutex);

// ---------------------------------------------------------------------------------------
// Interlocked operations; each returns what the kernel's do (the new value for increment
// and decrement, the previous value for exchanges and add).

inline LONG InterlockedIncrement(LONG volatile* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONG InterlockedOr(LONG volatile* target, LONG bits) {
    return __atomic_fetch_or(target, bits, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAnd(LONG volatile* target, LONG bits) {
    return __atomic_fetch_and(target, bits, __ATOMIC_SEQ_CST);
}
inline CHAR InterlockedOr8(CHAR volatile* target, CHAR bits) {
    return __atomic_fetch_or(target, bits, __ATOMIC_SEQ_CST);
}
inline CHAR InterlockedAnd8(CHAR volatile* target, CHAR bits) {
    return __atomic_fetch_and(target, bits, __ATOMIC_SEQ_CST);
}
inline SHORT InterlockedOr16(SHORT volatile* target, SHORT bits) {
    return __atomic_fetch_or(target, bits, __ATOMIC_SEQ_CST);
}
inline SHORT InterlockedAnd16(SHORT volatile* target, SHORT bits) {
    return __atomic_fetch_and(target, bits, __ATOMIC_SEQ_CST);
}
inline CHAR InterlockedExchange8(CHAR volatile* target, CHAR value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Reads and writes of a value that another thread changes with the operations above.
inline LONG ReadAcquire(LONG const volatile* source) {
    return __atomic_load_n(source, __ATOMIC_ACQUIRE);
}
inline void WriteRelease(LONG volatile* destination, LONG value) {
    __atomic_store_n(destination, value, __ATOMIC_RELEASE);
}
inline UCHAR ReadUCharAcquire(UCHAR const volatile* source) {
    return __atomic_load_n(source, __ATOMIC_ACQUIRE);
}
inline void WriteUCharRelease(UCHAR volatile* destination, UCHAR value) {
    __atomic_store_n(destination, value, __ATOMIC_RELEASE);
}
inline USHORT ReadUShortAcquire(USHORT const volatile* source) {
    return __atomic_load_n(source, __ATOMIC_ACQUIRE);
}
inline void WriteUShortRelease(USHORT volatile* destination, USHORT value) {
    __atomic_store_n(destination, value, __ATOMIC_RELEASE);
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange,
                                               PVOID comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}
