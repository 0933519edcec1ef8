#pragma once
// For tests that play the user against the running worker: the test's steps, each taken
// in the first synchronised call of the window at which its condition holds (on the
// worker thread, where the window's own handlers would run between its calls), and the
// window's own writes into LoggerState. Once all steps are taken the script is done, and
// a RecordingWindow told to hold when it is done keeps the worker waiting for the test.
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/tests/recording_window.h"

namespace zmt2::testing {

class WorkerScript {
public:
    using When = std::function<bool(const WindowCall&)>;

    void Then(
        std::string name, When when, std::function<void()> act = [] {}) {
        steps_.push_back({std::move(name), std::move(when), std::move(act)});
    }
    // From the window's hook.
    void OnCall(const WindowCall& call) {
        const std::size_t next = next_;
        if (next >= steps_.size() || !steps_[next].when(call)) return;
        steps_[next].act();
        next_ = next + 1;
    }
    bool Done() const { return next_ == steps_.size(); }
    std::string Pending() const { return Done() ? "none" : steps_[next_].name; }

    // Runs the script in `window`'s calls and holds the worker once it is done.
    void Drive(RecordingWindow& window) {
        window.SetHook([this](const WindowCall& call) { OnCall(call); });
        window.HoldWhen([this](const CallList&) { return Done(); });
    }

private:
    struct Step {
        std::string name;
        When when;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    std::atomic<std::size_t> next_{0};
};

// At the end of a cycle in which `ready` holds.
inline WorkerScript::When AtCycleEnd(std::function<bool()> ready) {
    return [ready = std::move(ready)](const WindowCall& call) {
        return call.op == "EndOfCycle" && ready();
    };
}

inline WorkerScript::When StatusBarShows(std::string text) {
    return [text = std::move(text)](const WindowCall& call) {
        return call.op == "ShowStatusBar" && call.text == text;
    };
}

// A request posted as the window posts it, to be acted on at once.
inline void Post(LoggerState& state, std::atomic<bool>& request) {
    {
        auto lock = state.Lock();
        request = true;
    }
    state.PollDelay = 1;
}

inline bool LoggerPresent(LoggerState& state) {
    auto lock = state.Lock();
    return state.CurrentDevice.Present;
}

}  // namespace zmt2::testing
