/*
 * Implements GaugeWindowBridge by wrapping each GaugeWindowSync call in a lambda handed to calls_,
 * a WindowThreadCalls bound to the window's Qt object. The lambdas hold the window by reference
 * but every argument by value. Calls that answer go through Answer, which stores the result in
 * shared heap storage the lambda also owns and yields nothing when calls_.Run reports the call did
 * not run. Each caller then substitutes its own neutral value. Calls that answer nothing ignore
 * whether they ran.
 */
#include "zmt2/app/gauge_window_bridge.h"

#include <memory>

namespace zmt2 {

GaugeWindowBridge::GaugeWindowBridge(GaugeWindowSync& window, QObject& context)
    : window_(window), calls_(context) {}

// Binds the member pointer to the window inside the lambda; serves every call that takes no
// argument and answers nothing.
void GaugeWindowBridge::Run(void (GaugeWindowSync::*operation)()) {
    calls_.Run([&window = window_, operation] { (window.*operation)(); });
}

template <typename Result, typename Ask>
std::optional<Result> GaugeWindowBridge::Answer(Ask ask) {
    // The shared pointer keeps the result slot alive for the lambda even after the worker has
    // returned; Result must be default-constructible.
    auto result = std::make_shared<Result>();
    if (!calls_.Run([&window = window_, ask, result] { *result = ask(window); })) {
        return std::nullopt;
    }
    return *result;
}

void GaugeWindowBridge::LampRed() {
    Run(&GaugeWindowSync::LampRed);
}
void GaugeWindowBridge::LampYellow() {
    Run(&GaugeWindowSync::LampYellow);
}
void GaugeWindowBridge::LampGreen() {
    Run(&GaugeWindowSync::LampGreen);
}
void GaugeWindowBridge::LampGray() {
    Run(&GaugeWindowSync::LampGray);
}

void GaugeWindowBridge::ShowStatusBar(const FormCaptions& captions) {
    calls_.Run([&window = window_, copy = captions] { window.ShowStatusBar(copy); });
}

void GaugeWindowBridge::ShowStatusPanels(const FormCaptions& captions) {
    calls_.Run([&window = window_, copy = captions] { window.ShowStatusPanels(copy); });
}

void GaugeWindowBridge::ShowStartTimes(const FormCaptions& captions) {
    calls_.Run([&window = window_, copy = captions] { window.ShowStartTimes(copy); });
}

// captions is both input and output: the window edits a copy, and captions is overwritten only
// when the call ran, so after a cancel it keeps its old values.
void GaugeWindowBridge::EndOfCycle(FormCaptions& captions) {
    const auto updated = Answer<FormCaptions>([captions](GaugeWindowSync& window) {
        FormCaptions copy = captions;
        window.EndOfCycle(copy);
        return copy;
    });
    if (updated) captions = *updated;
}

void GaugeWindowBridge::ShowCaption(const std::string& caption) {
    calls_.Run([&window = window_, copy = caption] { window.ShowCaption(copy); });
}

StartTabValues GaugeWindowBridge::ReadStartTab() {
    return Answer<StartTabValues>([](GaugeWindowSync& window) { return window.ReadStartTab(); })
        .value_or(StartTabValues{});
}

DateTime GaugeWindowBridge::SetStartDateLimits(DateTime min_date, DateTime max_date) {
    // After a cancel the answer falls back to min_date.
    return Answer<DateTime>([min_date, max_date](GaugeWindowSync& window) {
               return window.SetStartDateLimits(min_date, max_date);
           })
        .value_or(min_date);
}

void GaugeWindowBridge::SetStartTime(DateTime time_of_day) {
    calls_.Run([&window = window_, time_of_day] { window.SetStartTime(time_of_day); });
}

StartPickers GaugeWindowBridge::ReadStartPickers() {
    return Answer<StartPickers>([](GaugeWindowSync& window) { return window.ReadStartPickers(); })
        .value_or(StartPickers{});
}

void GaugeWindowBridge::TableHistDiapasonFill() {
    Run(&GaugeWindowSync::TableHistDiapasonFill);
}
void GaugeWindowBridge::FillEventMemo() {
    Run(&GaugeWindowSync::FillEventMemo);
}
void GaugeWindowBridge::FillHistogramGrid() {
    Run(&GaugeWindowSync::FillHistogramGrid);
}
void GaugeWindowBridge::FillLogGrid() {
    Run(&GaugeWindowSync::FillLogGrid);
}

// Empty text after a cancel.
std::string GaugeWindowBridge::LogGridFirstTimeCell() {
    return Answer<std::string>(
               [](GaugeWindowSync& window) { return window.LogGridFirstTimeCell(); })
        .value_or(std::string());
}

void GaugeWindowBridge::OpenGraph() {
    Run(&GaugeWindowSync::OpenGraph);
}
void GaugeWindowBridge::OpenHistogram() {
    Run(&GaugeWindowSync::OpenHistogram);
}
void GaugeWindowBridge::OpenStatistics() {
    Run(&GaugeWindowSync::OpenStatistics);
}
void GaugeWindowBridge::EnableGraphCommands() {
    Run(&GaugeWindowSync::EnableGraphCommands);
}
void GaugeWindowBridge::EnableHistogramCommands() {
    Run(&GaugeWindowSync::EnableHistogramCommands);
}
void GaugeWindowBridge::EnableStatisticsCommand() {
    Run(&GaugeWindowSync::EnableStatisticsCommand);
}

}  // namespace zmt2
