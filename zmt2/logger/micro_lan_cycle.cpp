// The part of the worker's poll cycle that serves an identified logger (registers,
// calibration, download, requests) and the refresh of the active tab.
#include <optional>

#include "zmt2/logger/logger_calibration.h"
#include "zmt2/logger/micro_lan_thread.h"
#include "zmt2/logger/mission_download.h"
#include "zmt2/logger/status_texts.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {

namespace {

// The pause after a successful download is taken through the clock, so a stop request ends it
// early.
constexpr std::int64_t kAfterDownloadMs = 200;
constexpr std::int32_t kPollAtOnce = 1;
// This delay lets the conversion finish before the next cycle's register read picks up the value.
constexpr std::int32_t kConversionWaitMs = 1000;

constexpr char kConversionText[] = "Преобразование температуры";

// The logger clock's moment without its seconds, when it holds a date.
std::optional<DateTime> LoggerClockMoment(const LoggerState& state) {
    const std::optional<DateTime> date =
        EncodeDate(2000 + state.ClockYear, state.ClockMonth, state.ClockDay);
    if (!date) return std::nullopt;
    // Example: ClockYear 24 gives 2024. 13:30 adds 13/24 + 30/1440 = 0.5625 of a day.
    return *date + state.ClockHour / 24.0 + state.ClockMinute / 1440.0;
}

}  // namespace

// The phases run in a fixed order. Registers come first, because calibration, clock texts and
// download all use what was just decoded. Stop is checked only between phases. Any failing phase
// ends the cycle as Failed.
MicroLanThread::CycleEnd MicroLanThread::ServeLogger(std::stop_token stop) {
    link_.SelectLogger();
    window_.LampGreen();
    if (stop.stop_requested()) return CycleEnd::Stopped;
    if (!link_.ReadStatus() || !ServeCalibration()) return CycleEnd::Failed;
    ComposeClockTexts();
    if (!Download(stop)) return CycleEnd::Failed;
    if (stop.stop_requested()) return CycleEnd::Stopped;
    return CarryOutRequests(stop);
}

bool MicroLanThread::ServeCalibration() {
    // The request stays set when the read fails, so the next cycle retries it.
    if (state_.ReadCalibrationRequest && ReadCalibration(link_.Memory(), state_) != 0) return false;
    bool running = false;
    {
        auto lock = state_.Lock();
        running = state_.MissionRunning();
    }
    // The loggers refuse writes to their calibration pages during a mission: the write
    // waits for the mission's end instead of failing every cycle, which would keep the
    // mission from being stopped.
    if (state_.WriteCalibrationRequest && !running) {
        if (!WriteCalibration(link_.Memory(), state_)) return false;
        state_.WriteCalibrationRequest = false;
        // The write request is cleared before the read-back is posted. ReadCalibration stores the
        // page images only when no write is pending, so the refitted coefficients come from pages
        // as the logger now holds them.
        state_.ReadCalibrationRequest = true;
    }
    return true;
}

void MicroLanThread::ComposeClockTexts() {
    // Taken every cycle. The start tab's refresh may replace it with the logger's clock.
    now_moment_ = Now(clock_);
    auto lock = state_.Lock();
    zmt2::ComposeClockTexts(state_, now_moment_, captions_);
}

bool MicroLanThread::Download(std::stop_token stop) {
    std::int32_t samples = 0;
    ChipKind kind = ChipKind::Family21;
    {
        auto lock = state_.Lock();
        samples = state_.MissionSamples;
        kind = state_.ChipType;
    }
    // A new sample forces a download. For example, MissionSamples going from 100 to 101
    // re-downloads even without a request.
    if (samples != last_mission_samples_) state_.DownloadRequest = true;
    if (!state_.DownloadRequest) return true;
    const ProgressText progress = [this](const std::string& text) { ShowStatusBar(text); };
    const int result = IsFamily41(kind) ? DownloadFamily41(link_.Memory(), state_, progress)
                                        : DownloadFamily21(link_.Memory(), state_, progress);
    if (result != 0) return false;
    // The count is recorded only after a successful download, so a failure leaves the request to
    // be retried.
    last_mission_samples_ = samples;
    state_.DownloadRequest = false;
    // Refresh fills the data tab once from this flag. The two events wake the graph and histogram
    // views.
    state_.DataViewsStale = true;
    gr_refresh_event_.Set();
    hst_refresh_event_.Set();
    clock_.SleepFor(kAfterDownloadMs, stop);
    return true;
}

MicroLanThread::CycleEnd MicroLanThread::CarryOutRequests(std::stop_token stop) {
    bool start = false;
    bool halt = false;
    bool running = false;
    {
        // Posted together with the main button's state: read as one change.
        auto lock = state_.Lock();
        start = state_.StartMissionRequest;
        halt = state_.StopMissionRequest;
        running = state_.MissionRunning();
    }
    // When both requests are set, start wins and the stop request waits.
    if (start || halt) return StartOrStop(start, running, stop);
    return OtherRequests(running, stop);
}

// A request is cleared only when a later cycle sees its effect. A start stays posted after
// StartMission. The cycle that finds the mission running then shows "Стоп" and clears it. A stop
// stays posted until the mission is seen ended. Each branch asks for the next cycle at once.
MicroLanThread::CycleEnd MicroLanThread::StartOrStop(bool start, bool running,
                                                     std::stop_token stop) {
    if (start) {
        if (!running) {
            const StartTabValues values = window_.ReadStartTab();
            if (values.SetClockFromPc) {
                if (programmer_.SetClock(stop) != 0) return CycleEnd::Failed;
                // Cleared here because starting has just set the clock.
                state_.SetClockRequest = false;
            }
            // Confirmed only by a later cycle that finds the mission running.
            if (programmer_.StartMission(values.Mission, stop) != 0) return CycleEnd::Failed;
        } else {
            captions_.ButtonCaption = "Стоп";
            captions_.ButtonEnabled = true;
            state_.StartMissionRequest = false;
            RequestPage(GaugePage::Status);
        }
    } else if (running) {
        if (programmer_.StopMission(stop) != 0) return CycleEnd::Failed;
    } else {
        captions_.ButtonEnabled = true;
        captions_.ButtonCaption = "Старт";
        state_.StopMissionRequest = false;
        // A later cycle carries this out in OtherRequests; the start/stop path returns before
        // reaching it.
        if (state_.FlagClockStopNeed) state_.StopClockRequest = true;
    }
    state_.PollDelay = kPollAtOnce;
    return CycleEnd::Immediate;
}

MicroLanThread::CycleEnd MicroLanThread::OtherRequests(bool running, std::stop_token stop) {
    // Requests run in a fixed order: clock stop, conversion, clock set, correction. Any failure
    // ends the cycle with the remaining requests still posted.
    if (state_.StopClockRequest) {
        if (programmer_.StopClock() != 0) return CycleEnd::Failed;
        state_.StopClockRequest = false;
    }
    if (state_.ConvertRequest) {
        captions_.CurrentValueText.clear();
        if (running) {
            state_.ConvertRequest = false;  // a mission measures on its own
        } else {
            if (programmer_.ConvertTemperature(stop) != 0) return CycleEnd::Failed;
            ShowStatusBar(kConversionText);
            window_.LampYellow();
            captions_.CurrentValueText = kUnknownValueText;
            window_.ShowStatusPanels(captions_);
            // The value is read by the next cycle's register read.
            state_.PollDelay = kConversionWaitMs;
            state_.ConvertRequest = false;
            // Returning here postpones the clock and correction requests to the cycle that reads
            // the converted value.
            return CycleEnd::Immediate;
        }
    }
    if (state_.SetClockRequest) {
        // The loggers refuse a new time while a mission runs; the window has asked the
        // user to end the mission for it.
        if (running && programmer_.StopMission(stop) != 0) return CycleEnd::Failed;
        if (programmer_.SetClock(stop) != 0) return CycleEnd::Failed;
        state_.PollDelay = kPollAtOnce;
        state_.SetClockRequest = false;
    }
    if (state_.WriteCorrectionRequest) {
        if (programmer_.WriteCorrection() != 0) return CycleEnd::Failed;
        state_.WriteCorrectionRequest = false;
        // The current cycle's download has already run, so the forced download comes in the next
        // cycle.
        state_.DownloadRequest = true;
        captions_.CurrentValueText.clear();
    }
    return CycleEnd::Completed;
}

void MicroLanThread::Refresh() {
    switch (state_.ActivePage) {
        case GaugePage::Status: {
            {
                auto lock = state_.Lock();
                ComposeStatusTexts(state_, captions_);
            }
            window_.ShowStatusPanels(captions_);
            break;
        }
        case GaugePage::StartStop: {
            // The synchronised read of the start tab happens before Lock(), which is never held
            // across such a call.
            const bool clock_from_pc = window_.ReadStartTab().SetClockFromPc;
            ChipKind kind = ChipKind::Family21;
            {
                auto lock = state_.Lock();
                kind = state_.ChipType;
                if (state_.FileViewMode || !clock_from_pc) {
                    // Start times follow the logger's clock in file view or when the PC clock is
                    // not chosen. They fall back to PC time when the registers hold no valid date.
                    now_moment_ = LoggerClockMoment(state_).value_or(now_moment_);
                }
            }
            start_time_.Run(now_moment_, kind, state_, window_);
            window_.ShowStartTimes(captions_);
            break;
        }
        case GaugePage::Data:
            if (state_.DataViewsStale) {
                window_.FillEventMemo();
                window_.FillHistogramGrid();
                window_.FillLogGrid();
                // Cleared after filling, so the views are rebuilt once per download, not every
                // cycle.
                state_.DataViewsStale = false;
            }
            break;
        default:
            break;
    }
}

void MicroLanThread::WindowRequests() {
    // The window requests stay posted while a download is pending, so graphs and statistics never
    // open on outdated data.
    if (state_.DownloadRequest) return;
    const auto samples = [this] {
        auto lock = state_.Lock();
        return state_.Mission.SampleCount;
    };
    // exchange clears each request as it is read, so each request is served once. With no samples,
    // the command is given back instead.
    if (state_.GraphRequest.exchange(false)) {
        if (samples() == 0) {
            window_.EnableGraphCommands();
        } else {
            window_.OpenGraph();
        }
    }
    if (state_.HistogramRequest.exchange(false)) {
        if (samples() == 0) {
            window_.EnableHistogramCommands();
        } else {
            window_.OpenHistogram();
        }
    }
    if (state_.StatisticsRequest.exchange(false)) {
        // A window that cannot open gives its command back.
        if (!window_.LogGridFirstTimeCell().empty() && samples() > 0) {
            window_.OpenStatistics();
        } else {
            window_.EnableStatisticsCommand();
        }
    }
}

}  // namespace zmt2
