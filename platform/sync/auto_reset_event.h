#pragma once
// A named auto-reset event: Set() signals it, and one TryWait() consumes the signal, so
// one signal wakes exactly one waiter. Copies are handles to the same event, as handles
// of a named kernel event are, so a window may keep its copy for as long as it polls.
#include <memory>
#include <string>

namespace platform {

class AutoResetEvent {
public:
    // Created unsignalled.
    explicit AutoResetEvent(std::string name);

    const std::string& Name() const;

    void Set();
    // True when the event was signalled; the signal is consumed. Never blocks.
    bool TryWait();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
