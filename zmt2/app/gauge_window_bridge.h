#pragma once
// The worker's side of the main window: every operation of GaugeWindowSync runs on the
// window thread, on the window's own implementation, while the worker waits. Arguments
// travel as copies and results come back by copy once the call has run, so a call that
// the window thread runs late never touches the worker's data. Once cancelled, every
// operation returns at once without running; those that answer something answer a
// neutral value (the worker is ending then).
#include <QObject>
#include <cstddef>
#include <optional>
#include <string>

#include "zmt2/app/window_thread_calls.h"
#include "zmt2/logger/gauge_window_sync.h"

namespace zmt2 {

class GaugeWindowBridge final : public GaugeWindowSync {
public:
    // `window`: the implementation on the window thread; `context`: its Qt object.
    GaugeWindowBridge(GaugeWindowSync& window, QObject& context);

    void LampRed() override;
    void LampYellow() override;
    void LampGreen() override;
    void LampGray() override;
    void ShowStatusBar(const FormCaptions& captions) override;
    void ShowStatusPanels(const FormCaptions& captions) override;
    void ShowStartTimes(const FormCaptions& captions) override;
    void EndOfCycle(FormCaptions& captions) override;
    void ShowCaption(const std::string& caption) override;
    StartTabValues ReadStartTab() override;
    DateTime SetStartDateLimits(DateTime min_date, DateTime max_date) override;
    void SetStartTime(DateTime time_of_day) override;
    StartPickers ReadStartPickers() override;
    void TableHistDiapasonFill() override;
    void FillEventMemo() override;
    void FillHistogramGrid() override;
    void FillLogGrid() override;
    std::string LogGridFirstTimeCell() override;
    void OpenGraph() override;
    void OpenHistogram() override;
    void OpenStatistics() override;
    void EnableGraphCommands() override;
    void EnableHistogramCommands() override;
    void EnableStatisticsCommand() override;

    // Releases a worker waiting in a call and turns every later call into a no-op (the
    // window is closing).
    void CancelPending() { calls_.CancelPending(); }
    std::size_t PendingCalls() const { return calls_.PendingCalls(); }

private:
    // Runs `operation` on the window; a call that takes no argument and answers nothing.
    void Run(void (GaugeWindowSync::*operation)());
    // Runs `ask` (GaugeWindowSync& -> Result) on the window thread and answers its result;
    // nothing when cancelled.
    template <typename Result, typename Ask>
    std::optional<Result> Answer(Ask ask);

    GaugeWindowSync& window_;
    WindowThreadCalls calls_;
};

}  // namespace zmt2
