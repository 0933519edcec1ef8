#pragma once
// The main window of ZMT2 as the console gives it to the worker thread: status bar texts
// (progress and failures) go to stderr as lines, the start/stop tab holds what the
// command sets, and the end of every poll cycle is handed on with how the cycle ended. The
// data tab, the pickers and the secondary windows have nothing to show on a console.
//
// The calls run on the worker thread itself (the console has no window thread to protect);
// the worker waits in them as it would for the window, so the handlers may read and
// change LoggerState freely.
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "zmt2/logger/headless_window.h"

namespace zmt2::cli {

// How a poll cycle ended: Completed ("Связь OK"), Immediate (after a start, a stop or a
// conversion, which end the cycle at once) or Failed ("Регистратор не подключен").
enum class CycleResult { Completed, Immediate, Failed };

class ConsoleWindow final : public HeadlessWindow {
public:
    // `failure` is the status bar text the failed step left ("...ошибка"), or the
    // no-logger text itself.
    // `start_tab` may be changed, as the user sets the tab's controls.
    using CycleHandler = std::function<void(CycleResult result, const FormCaptions& captions,
                                            StartTabValues& start_tab, const std::string& failure)>;
    // An adapter that cannot be opened or set up, with the program's message.
    using AdapterHandler = std::function<void(const std::string& message)>;

    ConsoleWindow(std::ostream& progress, CycleHandler on_cycle, AdapterHandler on_adapter_failure);

    // From now on every call returns at once: the command has its result.
    void Mute();

    void LampRed() override;
    void ShowStatusBar(const FormCaptions& captions) override;
    void ShowStatusPanels(const FormCaptions& captions) override;
    void EndOfCycle(FormCaptions& captions) override;
    StartTabValues ReadStartTab() override { return start_tab_; }

private:
    bool Muted() const;

    std::ostream& progress_;
    const CycleHandler on_cycle_;
    const AdapterHandler on_adapter_failure_;

    mutable std::mutex mutex_;
    bool muted_ = false;
    // Worker thread only.
    bool after_red_lamp_ = false;
    bool cycle_failed_ = false;
    bool cycle_completed_ = false;
    std::string last_text_;
    std::string failure_;
    FormCaptions panels_;
    StartTabValues start_tab_;
};

}  // namespace zmt2::cli
