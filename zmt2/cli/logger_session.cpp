#include "zmt2/cli/logger_session.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/micro_lan_thread.h"

namespace zmt2::cli {
namespace {

// Where the worker hands the command's outcome to the main thread. The worker stays in
// the window call that finished the command until the main thread has asked it to end,
// so that it carries out nothing more.
class Outcome {
public:
    // Worker thread: records the outcome (null: success) and waits for Release().
    void Finish(std::exception_ptr error) {
        std::unique_lock lock(mutex_);
        if (finished_) return;
        finished_ = true;
        error_ = std::move(error);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    std::exception_ptr Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_; });
        return error_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool released_ = false;
    std::exception_ptr error_;
};

}  // namespace

void RunLoggerSession(LoggerState& state, platform::onewire::AdapterLibrary& library,
                      platform::Clock& clock, std::ostream& progress, const Goal& goal) {
    Outcome outcome;
    int failed_in_row = 0;
    int cycles = 0;
    const auto on_cycle = [&](CycleResult result, const FormCaptions& panels,
                              StartTabValues& start_tab, const std::string& failure) {
        try {
            if (result == CycleResult::Failed) {
                bool present = false;
                {
                    auto lock = state.Lock();
                    present = state.CurrentDevice.Present;
                }
                if (!present) throw CliError(ExitStatus::NoLogger, "no logger on the line");
                if (++failed_in_row >= kMaxFailedCycles) {
                    throw CliError(ExitStatus::LinkError, "link error: " + failure);
                }
                return;
            }
            failed_in_row = 0;
            if (goal(state, CycleView{result == CycleResult::Completed, panels, start_tab})) {
                outcome.Finish(nullptr);
            } else if (++cycles >= kMaxCycles) {
                throw CliError(ExitStatus::LinkError,
                               "link error: the logger did not carry out the request");
            }
        } catch (...) {
            outcome.Finish(std::current_exception());
        }
    };
    const auto on_adapter_failure = [&](const std::string& message) {
        outcome.Finish(
            std::make_exception_ptr(CliError(ExitStatus::Adapter, "adapter: " + message)));
    };

    ConsoleWindow window(progress, on_cycle, on_adapter_failure);
    std::exception_ptr error;
    {
        MicroLanThread worker(state, library, window, clock);
        error = outcome.Wait();
        worker.Terminate();
        window.Mute();
        outcome.Release();
    }  // joins the worker
    // The last cycle's session is left open for the next tick; nobody takes it now.
    if (state.SessionHandle != 0) {
        library.EndSession(state.SessionHandle);
        state.SessionHandle = 0;
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace zmt2::cli
