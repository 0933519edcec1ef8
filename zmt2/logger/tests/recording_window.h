#pragma once
// A main window that records every synchronised call, in order, with its arguments and
// the virtual time of the call. It applies EndOfCycle to the captions as the real window
// does, and keeps the start/stop tab's values and pickers as the real controls would (the
// date picker within its limits). A test may run a hook inside each call (on the worker
// thread, as the window runs the call while the worker waits), hold a call until
// cancelled (as the window cancels pending calls at shutdown) and wait for a condition on
// the calls so far.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "zmt2/logger/gauge_window_sync.h"

namespace zmt2::testing {

struct WindowCall {
    std::string op;         // operation name, e.g. "LampRed"
    std::string text;       // status bar text, caption, state text (ShowStatusPanels),
                            // logger time (ShowStartTimes) or button caption (EndOfCycle)
    std::int64_t tick = 0;  // clock tick of the call
    int page_request = -1;  // EndOfCycle: the tab requested
    FormCaptions captions;  // as handed over (ShowStatusPanels, ShowStartTimes)
};

using CallList = std::vector<WindowCall>;

class RecordingWindow final : public GaugeWindowSync {
public:
    explicit RecordingWindow(const platform::Clock& clock) : clock_(clock) {}

    void LampRed() override { Record("LampRed"); }
    void LampYellow() override { Record("LampYellow"); }
    void LampGreen() override { Record("LampGreen"); }
    void LampGray() override { Record("LampGray"); }
    void ShowStatusBar(const FormCaptions& captions) override {
        Record("ShowStatusBar", captions.StatusBarText);
    }
    void ShowStatusPanels(const FormCaptions& captions) override {
        Record("ShowStatusPanels", captions.StatusText, -1, captions);
    }
    void ShowStartTimes(const FormCaptions& captions) override {
        Record("ShowStartTimes", captions.GaugeTimeText, -1, captions);
    }
    void EndOfCycle(FormCaptions& captions) override {
        const int page_request = static_cast<int>(captions.PageRequest);
        captions.PageRequest = GaugePage::None;
        Record("EndOfCycle", std::exchange(captions.ButtonCaption, {}), page_request);
    }
    void ShowCaption(const std::string& caption) override { Record("ShowCaption", caption); }

    StartTabValues ReadStartTab() override {
        Record("ReadStartTab");
        std::lock_guard lock(mutex_);
        return start_tab_;
    }
    DateTime SetStartDateLimits(DateTime min_date, DateTime max_date) override {
        Record("SetStartDateLimits");
        std::lock_guard lock(mutex_);
        const DateTime date = std::clamp(std::floor(pickers_.Date), min_date, max_date);
        pickers_.Date = date + 0.9993055555555556;  // 23:59
        return pickers_.Date;
    }
    void SetStartTime(DateTime time_of_day) override {
        Record("SetStartTime");
        std::lock_guard lock(mutex_);
        pickers_.Time = time_of_day;
    }
    StartPickers ReadStartPickers() override {
        Record("ReadStartPickers");
        std::lock_guard lock(mutex_);
        return pickers_;
    }
    void TableHistDiapasonFill() override { Record("TableHistDiapasonFill"); }
    void FillEventMemo() override { Record("FillEventMemo"); }
    void FillHistogramGrid() override { Record("FillHistogramGrid"); }
    void FillLogGrid() override { Record("FillLogGrid"); }
    std::string LogGridFirstTimeCell() override {
        Record("LogGridFirstTimeCell");
        std::lock_guard lock(mutex_);
        return first_log_cell_;
    }
    void OpenGraph() override { Record("OpenGraph"); }
    void OpenHistogram() override { Record("OpenHistogram"); }
    void OpenStatistics() override { Record("OpenStatistics"); }
    void EnableGraphCommands() override { Record("EnableGraphCommands"); }
    void EnableHistogramCommands() override { Record("EnableHistogramCommands"); }
    void EnableStatisticsCommand() override { Record("EnableStatisticsCommand"); }

    // The start/stop tab's controls and the log grid's first time cell, as the user left
    // them.
    void SetStartTab(const StartTabValues& values) {
        std::lock_guard lock(mutex_);
        start_tab_ = values;
    }
    void SetPickers(const StartPickers& pickers) {
        std::lock_guard lock(mutex_);
        pickers_ = pickers;
    }
    StartPickers Pickers() const {
        std::lock_guard lock(mutex_);
        return pickers_;
    }
    void SetFirstLogCell(std::string text) {
        std::lock_guard lock(mutex_);
        first_log_cell_ = std::move(text);
    }

    CallList Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Waits, in real time, until `done` holds for the calls so far.
    bool WaitUntil(const std::function<bool(const CallList&)>& done,
                   std::chrono::seconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(calls_); });
    }

    // Runs inside every call, after it has been recorded.
    void SetHook(std::function<void(const WindowCall&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    // The first call after which `hold` holds blocks until CancelHeld().
    void HoldWhen(std::function<bool(const CallList&)> hold) {
        std::lock_guard lock(mutex_);
        hold_ = std::move(hold);
    }
    bool WaitUntilHeld(std::chrono::seconds timeout = std::chrono::seconds(10)) {
        return WaitUntil([this](const CallList&) { return holding_; }, timeout);
    }
    void CancelHeld() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    void Record(std::string op, std::string text = {}, int page_request = -1,
                FormCaptions captions = {}) {
        const WindowCall call{std::move(op), std::move(text), clock_.TickMs(), page_request,
                              std::move(captions)};
        std::function<void(const WindowCall&)> hook;
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(call);
            changed_.notify_all();
            if (hold_ && !cancelled_ && hold_(calls_)) {
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return cancelled_; });
            }
            hook = hook_;
        }
        if (hook) hook(call);
    }

    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    CallList calls_;
    std::function<void(const WindowCall&)> hook_;
    std::function<bool(const CallList&)> hold_;
    bool holding_ = false;
    bool cancelled_ = false;
    StartTabValues start_tab_;
    StartPickers pickers_;
    std::string first_log_cell_;
};

}  // namespace zmt2::testing
