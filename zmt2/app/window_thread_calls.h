#pragma once
// Runs functions on the window thread while the calling (worker) thread waits, the way
// the worker's synchronised calls work, with one addition: the waits can be cancelled.
// At shutdown the window thread waits for the worker; a worker that sits in a call
// waiting for the window thread would never end. CancelPending() releases every waiting
// caller at once and makes every later call return without running.
//
// A call is posted to the window thread as an object that shares its state with the
// caller; a call that the window thread takes up after its caller has gone finds the
// cancelled flag and does nothing. The function itself must therefore own everything it
// uses (copies, shared pointers): it never refers to the caller's stack.
#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>

namespace zmt2 {

class WindowThreadCalls {
public:
    // `window`: an object of the window thread. Calls are delivered through it; calls
    // still queued when it is destroyed are dropped.
    explicit WindowThreadCalls(QObject& window);
    ~WindowThreadCalls();

    WindowThreadCalls(const WindowThreadCalls&) = delete;
    WindowThreadCalls& operator=(const WindowThreadCalls&) = delete;

    // Runs `call` on the window thread and returns true once it has run. Called on the
    // window thread itself, runs it directly. False, and `call` not (or not completely)
    // run, when the calls are cancelled before or while waiting.
    bool Run(std::function<void()> call);

    // Releases every waiting caller; every later Run returns false at once.
    void CancelPending();

    // How many callers are waiting for the window thread right now.
    std::size_t PendingCalls() const;

private:
    struct Shared;

    QObject& window_;
    const std::shared_ptr<Shared> shared_;
};

}  // namespace zmt2
