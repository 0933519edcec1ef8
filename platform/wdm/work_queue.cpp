/*
 * Runs queued work items one at a time, in FIFO order, on one thread started by the constructor.
 * Run pops an item under the mutex, calls it with the lock released, runs pending DPCs, and bug
 * checks unless IRQL is back at PASSIVE_LEVEL. WaitIdle blocks until the queue is empty and idle,
 * a work item is marked blocked, or Stop was called. Stop lets the thread drain the remaining
 * items before joining it.
 */
#include "platform/wdm/work_queue.h"

#include <algorithm>
#include <string>

#include "platform/wdm/kernel.h"
#include "platform/wdm/thread_state.h"

namespace platform::wdm {

WorkQueue::WorkQueue() : thread_([this] { Run(); }) {}

WorkQueue::~WorkQueue() {
    Stop();
}

void WorkQueue::Queue(PWORK_QUEUE_ITEM item) {
    {
        std::lock_guard lock(mutex_);
        // After Stop no thread would run the item, so queueing is a bug check.
        if (stopping_) WdmBugCheck("ExQueueWorkItem after the system worker stopped");
        // Only an item still waiting in the list is refused; once popped, a routine may queue its
        // own item again.
        if (std::find(items_.begin(), items_.end(), item) != items_.end()) {
            WdmBugCheck("ExQueueWorkItem of a work item that is still queued");
        }
        items_.push_back(item);
    }
    changed_.notify_all();
}

void WorkQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    // A blocked work item also ends the wait, so a host waiting for the system to settle does not
    // hang on an item that is itself waiting.
    changed_.wait(lock, [&] { return (items_.empty() && !running_) || blocked_ || stopping_; });
}

std::uint64_t WorkQueue::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void WorkQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A second Stop, such as the destructor's after an explicit call, does nothing.
        if (stopping_) return;
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WorkQueue::Run() {
    ThreadState& thread = CurrentThread();
    thread.is_worker = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !items_.empty() || stopping_; });
        // The thread returns only when the list is empty, so items queued before Stop still run.
        if (items_.empty()) return;
        PWORK_QUEUE_ITEM item = items_.front();
        items_.pop_front();
        running_ = true;
        lock.unlock();
        // The routine may free or requeue its item: read it before the call only.
        const PWORKER_THREAD_ROUTINE routine = item->WorkerRoutine;
        routine(item->Parameter);
        // DPCs the routine queued run on this thread before the IRQL check.
        RunDpcs();
        if (thread.irql != PASSIVE_LEVEL) {
            const std::string what = "work item returned at IRQL " + std::to_string(thread.irql);
            WdmBugCheck(what.c_str());
        }
        lock.lock();
        running_ = false;
        ++finished_;
        changed_.notify_all();
    }
}

void WorkQueue::SetBlocked(bool blocked) {
    {
        std::lock_guard lock(mutex_);
        blocked_ = blocked;
    }
    changed_.notify_all();
}

void WorkQueue::MarkBlocked() {
    // Only waits on the worker thread count as blocked; calls from other threads change nothing.
    if (CurrentThread().is_worker) SetBlocked(true);
}

void WorkQueue::MarkRunning() {
    if (CurrentThread().is_worker) SetBlocked(false);
}

// Clears the blocked flag from whatever thread calls it, not only the worker.
void WorkQueue::SignalSeen() {
    SetBlocked(false);
}

}  // namespace platform::wdm

// The queue type is ignored, so every item goes to the single worker queue after the IRQL check.
void ExQueueWorkItem(PWORK_QUEUE_ITEM item, WORK_QUEUE_TYPE /*type*/) {
    platform::wdm::RequireIrqlAtMost(DISPATCH_LEVEL, "ExQueueWorkItem");
    if (item->WorkerRoutine == nullptr) WdmBugCheck("ExQueueWorkItem of an item without routine");
    platform::wdm::Kernel::Current().Work().Queue(item);
}
