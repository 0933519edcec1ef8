#include "zmt2/logger/micro_lan_thread.h"

#include <utility>

#include "zmt2/logger/link_messages.h"

namespace zmt2 {

namespace {

constexpr std::int32_t kTickMs = 50;
constexpr std::int64_t kCycleMs = 1000;
constexpr std::int64_t kGridRestartMs = 10000;  // a longer delay restarts the grid
constexpr std::int64_t kSessionRetryPauseMs = 1000;
constexpr std::int64_t kSetupRetryPauseMs = 500;
constexpr std::int64_t kFailurePauseMs = 100;
constexpr std::int32_t kUsbAdapterType = 6;  // always on port 1

constexpr char kNoLoggerText[] = "Регистратор не подключен";
constexpr char kLinkOkText[] = "Связь OK";

}  // namespace

MicroLanThread::MicroLanThread(LoggerState& state, platform::onewire::AdapterLibrary& library,
                               GaugeWindowSync& window, platform::Clock& clock)
    : state_(state),
      library_(library),
      window_(window),
      clock_(clock),
      link_(state, library, window),
      programmer_(link_.Memory(), state, clock),
      worker_([this](std::stop_token stop) {
          Run(stop);
          finished_.set_value();
      }) {}

MicroLanThread::~MicroLanThread() = default;

void MicroLanThread::RequestPage(GaugePage page) {
    page_request_ = page;
}

std::string MicroLanThread::CaptionText() const {
    return link_.CaptionText();
}

void MicroLanThread::Terminate() {
    worker_.request_stop();
}

bool MicroLanThread::WaitFor(std::chrono::milliseconds timeout) {
    return finished_future_.wait_for(timeout) == std::future_status::ready;
}

void MicroLanThread::Run(std::stop_token stop) {
    next_tick_ = clock_.TickMs();
    while (!stop.stop_requested()) {
        if (state_.RecheckAdapter && !CheckAdapterUntilReady(stop)) return;
        // Every cycle works in a session of its own, left open until the next tick.
        EndSession();
        const std::int32_t delay = state_.PollDelay;
        if (delay > kTickMs) {
            if (!clock_.SleepFor(kTickMs, stop)) return;
            // Subtracted, not stored: a PollDelay the window set meanwhile stays in effect.
            state_.PollDelay -= kTickMs;
            continue;
        }
        if (!clock_.SleepFor(delay, stop)) return;
        RunCycle(stop);
    }
}

bool MicroLanThread::CheckAdapterUntilReady(std::stop_token stop) {
    while (!CheckAdapter(stop)) {
        if (stop.stop_requested()) return false;
        if (state_.FileViewMode) break;  // a file's mission needs no adapter
    }
    return true;
}

bool MicroLanThread::CheckAdapter(std::stop_token stop) {
    state_.RecheckAdapter = false;
    EndSession();
    const std::int32_t session = OpenSession();
    if (session <= 0) {
        ShowFailure(SessionErrorMessage(session), kSessionRetryPauseMs, stop);
        return false;
    }
    state_.SessionHandle = session;
    const std::int16_t setup = library_.SetupAdapter(session);
    if (setup == platform::onewire::kSetupReady) {
        EndSession();
        return true;
    }
    // The session stays open; the next attempt ends it.
    ShowFailure(SetupErrorMessage(setup), kSetupRetryPauseMs, stop);
    return false;
}

void MicroLanThread::EndSession() {
    if (state_.SessionHandle == 0) return;
    library_.EndSession(state_.SessionHandle);
    state_.SessionHandle = 0;
}

bool MicroLanThread::OpenCycleSession(std::stop_token stop) {
    for (;;) {
        const std::int32_t session = OpenSession();
        if (session > 0) {
            state_.SessionHandle = session;
            return true;
        }
        if (!ShowFailure(SessionErrorMessage(session), kSessionRetryPauseMs, stop)) return false;
        if (state_.FileViewMode) return false;
    }
}

void MicroLanThread::RunCycle(std::stop_token stop) {
    switch (PollLine(stop)) {
        case CycleEnd::Stopped:
            return;
        case CycleEnd::Failed:
            if (!ShowFailure(kNoLoggerText, kFailurePauseMs, stop)) return;
            Schedule();
            break;
        case CycleEnd::Completed:
            if (!state_.FileViewMode) {
                // What the library adds (an emulated logger that cannot save its state)
                // follows the link's state.
                std::string text = kLinkOkText;
                if (const std::string notice = library_.LastNotice(); !notice.empty()) {
                    text += ": " + notice;
                }
                ShowStatusBar(std::move(text));
                if (stop.stop_requested()) return;
            }
            Schedule();
            break;
        case CycleEnd::Immediate:
            break;
    }
    if (stop.stop_requested()) return;
    EndOfCycle();
}

MicroLanThread::CycleEnd MicroLanThread::PollLine(std::stop_token stop) {
    if (state_.ServiceMode) {
        window_.LampGreen();
        if (stop.stop_requested()) return CycleEnd::Stopped;
    }
    if (OpenCycleSession(stop)) {
        auto restart = LoggerState::SearchRestartRom;
        library_.RomData(state_.SessionHandle, state_.AdapterState, restart);
        while (link_.FindLogger() == 1 && !stop.stop_requested()) {
        }
    }
    if (stop.stop_requested()) return CycleEnd::Stopped;
    bool present = false;
    {
        auto lock = state_.Lock();
        present = state_.CurrentDevice.Present;
    }
    if (present) {
        const CycleEnd served = ServeLogger(stop);
        if (served != CycleEnd::Completed) return served;
    } else if (!state_.FileViewMode) {
        return CycleEnd::Failed;
    } else {
        // A mission opened from a file is shown without a logger, and nothing is downloaded.
        state_.DownloadRequest = false;
        ComposeClockTexts();
    }
    Refresh();
    if (stop.stop_requested()) return CycleEnd::Stopped;
    WindowRequests();
    return stop.stop_requested() ? CycleEnd::Stopped : CycleEnd::Completed;
}

bool MicroLanThread::ShowFailure(std::string text, std::int64_t pause_ms, std::stop_token stop) {
    window_.LampRed();
    if (stop.stop_requested()) return false;
    // What the library knows beyond its result code (a port held by another program, an
    // adapter type not offered here) goes with the message.
    if (const std::string notice = library_.LastNotice(); !notice.empty()) text += ": " + notice;
    ShowStatusBar(std::move(text));
    return clock_.SleepFor(pause_ms, stop);
}

void MicroLanThread::Schedule() {
    window_.LampGray();
    const std::int64_t now = clock_.TickMs();
    if (next_tick_ > now) next_tick_ = now;
    if (now - next_tick_ > kGridRestartMs) {
        next_tick_ = now + 1;
    } else {
        // Strictly ahead: a cycle that ends on its own grid tick is not run twice.
        while (next_tick_ <= now) next_tick_ += kCycleMs;
    }
    state_.PollDelay = static_cast<std::int32_t>(next_tick_ - now);
}

void MicroLanThread::EndOfCycle() {
    GaugePage requested = page_request_;
    captions_.PageRequest = requested;
    window_.EndOfCycle(captions_);
    // The window marks the request done; one that came in meanwhile stays pending.
    page_request_.compare_exchange_strong(requested, captions_.PageRequest);
}

void MicroLanThread::ShowStatusBar(std::string text) {
    captions_.StatusBarText = std::move(text);
    window_.ShowStatusBar(captions_);
}

std::int32_t MicroLanThread::OpenSession() {
    const std::int32_t type = state_.PortType;
    const std::int32_t port = type == kUsbAdapterType ? 1 : state_.PortNumber.load();
    return library_.OpenSession(static_cast<std::int16_t>(port), static_cast<std::int16_t>(type));
}

}  // namespace zmt2
