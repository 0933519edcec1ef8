#pragma once
// The worker thread of ZMT2. It alone talks to the adapter library: in 50 ms ticks it
// checks the adapter when asked to, and about once a second, on a grid that starts with
// the thread, runs a poll cycle in an adapter session of its own: it searches the line
// for the logger and identifies it, reads its registers, reads or writes its calibration,
// downloads its mission when asked to or when the mission has new samples, carries out
// the requests posted in LoggerState in a fixed order (a start, a stop or a conversion
// ends the cycle at once), refreshes the active tab and opens the secondary windows, and
// hands what the main window shows over in calls synchronised onto the window thread
// (GaugeWindowSync).
//
// Every wait goes through the clock with the thread's stop token, and the stop token is
// checked again between the steps of a cycle, so the thread ends well within a second of
// Terminate() (the window cancels a synchronised call that is pending at shutdown) unless
// it is in the middle of a logger operation: a full download takes seconds of bus time on
// a real line.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "platform/sync/auto_reset_event.h"
#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_link.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/mission_programming.h"
#include "zmt2/logger/start_time_logic.h"

namespace zmt2 {

class MicroLanThread {
public:
    // Starts running at once.
    MicroLanThread(LoggerState& state, platform::onewire::AdapterLibrary& library,
                   GaugeWindowSync& window, platform::Clock& clock);
    // Terminates and joins.
    ~MicroLanThread();

    MicroLanThread(const MicroLanThread&) = delete;
    MicroLanThread& operator=(const MicroLanThread&) = delete;

    // Window thread: the tab (0 status, 1 data, 2 start/stop) to activate at the end of
    // the current cycle.
    void RequestPage(GaugePage page);

    // The main window caption as last composed by the worker (for Read data, which shows
    // it directly).
    std::string CaptionText() const;

    // Refresh events of the graph and histogram windows, signalled after every download.
    platform::AutoResetEvent& GrRefreshEvent() { return gr_refresh_event_; }
    platform::AutoResetEvent& HstRefreshEvent() { return hst_refresh_event_; }

    // Asks the thread to end; it does so at its next wait or synchronised call.
    void Terminate();
    // True once the thread has ended; waits at most `timeout` of real time.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    // How a cycle ends: Completed and Failed go through Scheduling; Immediate (after a
    // start, a stop or a conversion) goes straight to EndOfCycle with the PollDelay it set.
    enum class CycleEnd { Completed, Failed, Immediate, Stopped };

    void Run(std::stop_token stop);
    bool CheckAdapterUntilReady(std::stop_token stop);
    bool CheckAdapter(std::stop_token stop);
    void EndSession();
    bool OpenCycleSession(std::stop_token stop);
    void RunCycle(std::stop_token stop);
    // Opens the cycle's session, searches the line and serves the logger found. A cycle
    // without a logger fails, except in file mode, where it shows the opened mission.
    CycleEnd PollLine(std::stop_token stop);

    // --- The cycle with a logger (micro_lan_cycle.cpp) ---
    // Select, registers, calibration, clock texts, download and the requests.
    CycleEnd ServeLogger(std::stop_token stop);
    // Reads the calibration when asked to, and writes it when asked to and no mission
    // runs.
    bool ServeCalibration();
    // The logger-clock and PC-clock texts, and the moment the start-time logic takes.
    void ComposeClockTexts();
    bool Download(std::stop_token stop);
    CycleEnd CarryOutRequests(std::stop_token stop);
    // A start (or else a stop) request: Immediate or Failed.
    CycleEnd StartOrStop(bool start, bool running, std::stop_token stop);
    // The other requests in their order: Immediate after a conversion, Failed, or
    // Completed.
    CycleEnd OtherRequests(bool running, std::stop_token stop);
    // The active tab's refresh and the secondary windows' requests.
    void Refresh();
    void WindowRequests();
    // Lamp red and `text` on the status bar, held for `pause_ms`; false once terminated.
    bool ShowFailure(std::string text, std::int64_t pause_ms, std::stop_token stop);
    void Schedule();
    void EndOfCycle();
    void ShowStatusBar(std::string text);
    // Opens a session on the configured adapter: a handle, or a failure code.
    std::int32_t OpenSession();

    LoggerState& state_;
    platform::onewire::AdapterLibrary& library_;
    GaugeWindowSync& window_;
    platform::Clock& clock_;
    LoggerLink link_;
    MissionProgrammer programmer_;
    StartTimeLogic start_time_;

    FormCaptions captions_;
    std::atomic<GaugePage> page_request_{GaugePage::Status};
    platform::AutoResetEvent gr_refresh_event_{"GrRefreshEvent"};
    platform::AutoResetEvent hst_refresh_event_{"HstRefreshEvent"};
    std::int64_t next_tick_ = 0;
    std::int32_t last_mission_samples_ = 0;
    DateTime now_moment_ = 0.0;  // the reference moment of the start-time logic

    std::promise<void> finished_;
    std::shared_future<void> finished_future_ = finished_.get_future().share();
    std::jthread worker_;  // last: joins before the members above go
};

}  // namespace zmt2
