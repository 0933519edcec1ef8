#pragma once
// What the stand-in keeps per thread: the IRQL, whether the thread is the system worker,
// and the completions the USB bus deferred (the stand-in's DPCs), which run at
// DISPATCH_LEVEL once the thread is below it again.
#include <deque>
#include <functional>

#include "platform/wdm/ke.h"

namespace platform::wdm {

struct ThreadState {
    KIRQL irql = PASSIVE_LEVEL;
    bool is_worker = false;
    int dpc_hold = 0;  // > 0 while the thread holds a kernel-internal lock
    bool running_dpcs = false;
    std::deque<std::function<void()>> dpcs;
};

ThreadState& CurrentThread();
// A value unique to the calling thread, never 0 (the owner mark of spin locks and mutexes).
ULONG_PTR ThreadToken();

// Stops the system when the caller runs above `max`.
void RequireIrqlAtMost(KIRQL max, const char* routine);

// Queues `completion` to run on this thread at DISPATCH_LEVEL; RunDpcs runs the queue when
// the thread is below DISPATCH_LEVEL and holds no internal lock.
void QueueDpc(std::function<void()> completion);
void RunDpcs();

// Keeps queued completions from running while a kernel-internal lock is held.
class DpcHold {
public:
    DpcHold() { ++CurrentThread().dpc_hold; }
    ~DpcHold() { --CurrentThread().dpc_hold; }
    DpcHold(const DpcHold&) = delete;
    DpcHold& operator=(const DpcHold&) = delete;
};

}  // namespace platform::wdm
