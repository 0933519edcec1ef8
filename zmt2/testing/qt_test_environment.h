#pragma once
// The application object of the window tests (Qt's offscreen platform, chosen by the test
// harness): linking this library creates it before the first test and removes it after
// the last. Also a way to run a worker thread while the test's thread serves window
// events.
#include <QString>
#include <functional>
#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zmt2::testing {

// Runs `work` on a thread of its own and processes window events on the calling thread
// until it has finished.
void RunWorkerServingEvents(const std::function<void()>& work);

// Processes window events until `done` holds, for at most `max_rounds` rounds of event
// processing; true when `done` came to hold. Only for conditions that events bring about
// while a worker keeps posting them (a worker waits in each synchronised call, so a round
// lets it take about one step).
bool ServeEventsUntil(const std::function<bool()>& done, int max_rounds = 100'000);

}  // namespace zmt2::testing
