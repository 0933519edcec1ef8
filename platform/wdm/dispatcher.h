#pragma once
// The dispatcher lock of the stand-in: one mutex guards the state of every event and fast
// mutex, and one condition wakes the threads blocked on any of them. A thread that lets
// time pass on the clock while it waits registers a stop source, so that a signal ends its
// sleep early.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

namespace platform::wdm {

class WorkQueue;

class Dispatcher {
public:
    explicit Dispatcher(WorkQueue& work) : work_(work) {}

    std::mutex& Mutex() { return mutex_; }

    // After a signal: wakes the blocked threads and ends the registered sleeps.
    void NotifyAll();
    // Blocks on the dispatcher condition until `ready` (checked with the lock held) holds;
    // the system worker counts as blocked meanwhile.
    void WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);

    // A sleep that a signal ends early; the scope registers it for its lifetime.
    class SleeperScope {
    public:
        explicit SleeperScope(Dispatcher& dispatcher);
        ~SleeperScope();
        SleeperScope(const SleeperScope&) = delete;
        SleeperScope& operator=(const SleeperScope&) = delete;
        std::stop_token Token() const { return source_.get_token(); }

    private:
        Dispatcher& dispatcher_;
        std::stop_source source_;
    };

private:
    WorkQueue& work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::mutex sleepers_mutex_;
    std::vector<std::stop_source*> sleepers_;
};

}  // namespace platform::wdm
