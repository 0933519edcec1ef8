#pragma once
// A program run as a child process by a test: its standard output and error go to files,
// its environment is the test's with some variables changed.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace usbqsd::host::testkit {

class ChildProcess {
public:
    // Starts `program` with `arguments`; output goes to `<output>.out` and `<output>.err`.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& output,
                 const std::map<std::string, std::string>& environment = {});
    // Kills it when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits up to `timeout_ms` for the end: its exit status, 128 + n when signal n ended
    // it, -1 when it still runs.
    int Wait(int timeout_ms);
    std::string Out() const;
    std::string Err() const;

private:
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs `program` to its end (up to `timeout_ms`) and returns its exit status.
int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& output, int timeout_ms,
             const std::map<std::string, std::string>& environment = {});

// Polls `done` every few milliseconds until it holds or `timeout_ms` passed.
template <typename Done>
bool WaitUntil(int timeout_ms, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace usbqsd::host::testkit
