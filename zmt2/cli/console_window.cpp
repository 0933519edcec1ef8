/*
 * Turns the worker's window calls into console output and cycle results. ShowStatusBar prints a
 * status text only when it differs from the last one, then sorts it. A no-logger text marks the
 * cycle failed, a text right after LampRed goes to the adapter handler, and a link-OK text marks
 * the cycle completed. EndOfCycle then hands the result, the last panels and the start tab to the
 * cycle handler and resets both flags. After Mute, ShowStatusBar and EndOfCycle do nothing more.
 */
#include "zmt2/cli/console_window.h"

#include <utility>

namespace zmt2::cli {
namespace {

constexpr char kNoLoggerText[] = "Регистратор не подключен";
constexpr char kLinkOkText[] = "Связь OK";

}  // namespace

ConsoleWindow::ConsoleWindow(std::ostream& progress, CycleHandler on_cycle,
                             AdapterHandler on_adapter_failure)
    : progress_(progress),
      on_cycle_(std::move(on_cycle)),
      on_adapter_failure_(std::move(on_adapter_failure)) {}

void ConsoleWindow::Mute() {
    std::lock_guard lock(mutex_);
    muted_ = true;
}

bool ConsoleWindow::Muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

void ConsoleWindow::LampRed() {
    after_red_lamp_ = true;
}

void ConsoleWindow::ShowStatusBar(const FormCaptions& captions) {
    if (Muted()) return;
    const std::string& text = captions.StatusBarText;
    // The red-lamp flag covers only the next status text; the exchange clears it whatever that
    // text turns out to be.
    const bool after_red_lamp = std::exchange(after_red_lamp_, false);
    if (text != last_text_) progress_ << text << '\n' << std::flush;
    // The failure texts may carry what the library adds after a colon.
    if (text.starts_with(kNoLoggerText)) {
        cycle_failed_ = true;
        // Keeps the failed step's own text when one came before: an "...ошибка" text followed by
        // the no-logger text reports the error text. After a link-OK text, or with no earlier
        // text, the no-logger text itself is reported.
        failure_ = last_text_.starts_with(kLinkOkText) || last_text_.empty() ? text : last_text_;
    } else if (after_red_lamp) {
        // The worker shows a session or set-up failure right after the red lamp.
        on_adapter_failure_(text);
    } else if (text.starts_with(kLinkOkText)) {
        cycle_completed_ = true;
    }
    last_text_ = text;
}

void ConsoleWindow::ShowStatusPanels(const FormCaptions& captions) {
    panels_ = captions;
}

void ConsoleWindow::EndOfCycle(FormCaptions& captions) {
    // Cleared before the mute test, so no page request or button caption is left in the captions
    // even once muted.
    captions.PageRequest = GaugePage::None;
    captions.ButtonCaption.clear();
    if (Muted()) return;
    // Failed takes precedence over Completed; a cycle that showed neither is Immediate.
    const CycleResult result = cycle_failed_      ? CycleResult::Failed
                               : cycle_completed_ ? CycleResult::Completed
                                                  : CycleResult::Immediate;
    cycle_failed_ = false;
    cycle_completed_ = false;
    on_cycle_(result, panels_, start_tab_, failure_);
}

}  // namespace zmt2::cli
