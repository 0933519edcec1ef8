/*
 * Runs a function on a window object's thread and blocks the calling thread until the function has
 * run or the calls are cancelled. Each posted lambda shares the Shared block with its owner. A
 * single flag set by CancelPending, and by the destructor, stops queued calls and wakes every
 * waiting caller.
 */
#include "zmt2/app/window_thread_calls.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace zmt2 {

struct WindowThreadCalls::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::size_t waiting = 0;
};

namespace {

struct PostedCall {
    std::function<void()> function;
    bool done = false;  // guarded by Shared::mutex
};

}  // namespace

WindowThreadCalls::WindowThreadCalls(QObject& window)
    : window_(window), shared_(std::make_shared<Shared>()) {}

WindowThreadCalls::~WindowThreadCalls() {
    CancelPending();
}

bool WindowThreadCalls::Run(std::function<void()> call) {
    if (QThread::currentThread() == window_.thread()) {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->cancelled) return false;
        }
        call();
        return true;
    }

    // The lock is held from the cancelled check through the post until wait releases it. The
    // posted lambda therefore cannot set done and notify before this caller is waiting.
    std::unique_lock lock(shared_->mutex);
    if (shared_->cancelled) return false;
    auto posted = std::make_shared<PostedCall>(PostedCall{std::move(call)});
    QMetaObject::invokeMethod(
        &window_,
        [shared = shared_, posted] {
            {
                std::lock_guard guard(shared->mutex);
                // A call taken up after cancelling is dropped without running.
                if (shared->cancelled) return;
            }
            posted->function();
            {
                std::lock_guard guard(shared->mutex);
                posted->done = true;
            }
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    ++shared_->waiting;
    shared_->changed.wait(lock, [&] { return posted->done || shared_->cancelled; });
    --shared_->waiting;
    return posted->done;
}

void WindowThreadCalls::CancelPending() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
    }
    shared_->changed.notify_all();
}

std::size_t WindowThreadCalls::PendingCalls() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->waiting;
}

}  // namespace zmt2
