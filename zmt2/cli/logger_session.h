#pragma once
// One command's talk with the logger: the program's worker thread runs its poll cycles
// against the console window until the command's goal is reached. The goal runs at the
// end of every cycle that served the logger, while the worker waits for it, as the
// window's handlers run between the worker's synchronised calls; it reads LoggerState
// and posts requests for the next cycles exactly as the main window does.
//
// Failures end the session with a CliError: the adapter's own message (Adapter), no
// logger found on the line (NoLogger), or kMaxFailedCycles failed cycles in a row or
// kMaxCycles cycles without the goal reached while the logger was there (LinkError).
#include <functional>
#include <ostream>

#include "platform/clock/clock.h"
#include "platform/onewire/adapter_library.h"
#include "zmt2/cli/console_window.h"
#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

inline constexpr int kMaxFailedCycles = 3;
inline constexpr int kMaxCycles = 30;

// What a goal sees of a cycle.
struct CycleView {
    bool Completed = false;      // the cycle ran to its end ("Связь OK")
    const FormCaptions& Panels;  // the status tab's texts as last shown
    StartTabValues& StartTab;    // the start/stop tab's values, which a start reads
};

// True once the command has what it needs; may post requests, and may throw CliError.
using Goal = std::function<bool(LoggerState& state, const CycleView& cycle)>;

// Runs the worker with `state` (settings loaded, requests set as the command needs them)
// until `goal` returns true; the worker has ended when this returns. `progress` gets the
// status bar texts.
void RunLoggerSession(LoggerState& state, platform::onewire::AdapterLibrary& library,
                      platform::Clock& clock, std::ostream& progress, const Goal& goal);

}  // namespace zmt2::cli
