#pragma once
// The system worker thread: runs queued work items one at a time, in queue order, at
// PASSIVE_LEVEL, and tells a settling thread when it has nothing left to do.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/wdm/ex.h"

namespace platform::wdm {

class WorkQueue {
public:
    WorkQueue();
    ~WorkQueue();  // Stop()
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Queue(PWORK_QUEUE_ITEM item);
    // Waits until no item is queued or running, or the running item is blocked in a wait
    // that nothing but another thread can end.
    void WaitIdle();
    // Items finished so far.
    std::uint64_t Finished() const;
    // Finishes the queued items, then ends the thread; later Queue calls stop the system.
    void Stop();

    // The worker marks itself blocked before it sleeps in a wait (no effect on other
    // threads); any signal clears the mark until the worker finds it must wait on.
    void MarkBlocked();
    void MarkRunning();
    void SignalSeen();

private:
    void Run();
    void SetBlocked(bool blocked);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PWORK_QUEUE_ITEM> items_;
    bool running_ = false;
    bool blocked_ = false;
    bool stopping_ = false;
    std::uint64_t finished_ = 0;
    std::thread thread_;
};

}  // namespace platform::wdm
