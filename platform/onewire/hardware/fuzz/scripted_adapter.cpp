/*
 * Sets up the fuzz targets' far end of a serial cable: a pseudo-terminal whose far end, on its own
 * thread, answers each chunk the program writes with the next answer of the script. It also splits
 * the fuzz input into plan and script and runs the plan on a master. The constructor finishes
 * setting up the descriptor before the thread starts reading, and the destructor stops and joins
 * the thread before closing the descriptor.
 */
#include "platform/onewire/hardware/fuzz/scripted_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace platform::onewire::fuzzing {
namespace {

// Bounds how long the thread sits in poll, and so how soon it notices a stop request.
constexpr int kPollMs = 5;

}  // namespace

ScriptedAdapter::ScriptedAdapter(std::span<const std::uint8_t> script) : script_(script) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    device_ = ::ptsname(master_);
    termios settings{};
    if (::tcgetattr(master_, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(master_, TCSANOW, &settings);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Started last, once the descriptor is raw and non-blocking, so a write the program never
    // reads cannot block the thread.
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

ScriptedAdapter::~ScriptedAdapter() {
    thread_.request_stop();
    // Joined before closing so the thread never uses a closed descriptor; master_ is already -1 if
    // the thread hung up.
    thread_.join();
    if (master_ >= 0) ::close(master_);
}

void ScriptedAdapter::Run(std::stop_token stop) {
    std::array<std::uint8_t, 4096> request{};
    while (!stop.stop_requested() && master_ >= 0) {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, kPollMs) <= 0 || (entry.revents & POLLIN) == 0) continue;
        // Whatever one read returns, up to 4096 bytes, counts as one write to answer, whatever its
        // content.
        if (::read(master_, request.data(), request.size()) <= 0) continue;
        if (script_.empty()) {
            ::close(master_);  // the program sees its port hang up
            master_ = -1;
            return;
        }
        // The length is capped to what is left: with script {5, x, y} the answer is {x, y} and the
        // script is then empty.
        const std::size_t length = std::min<std::size_t>(script_[0], script_.size() - 1);
        std::span<const std::uint8_t> answer = script_.subspan(1, length);
        script_ = script_.subspan(1 + length);
        while (!answer.empty()) {
            const ssize_t written = ::write(master_, answer.data(), answer.size());
            if (written <= 0) break;
            answer = answer.subspan(static_cast<std::size_t>(written));
        }
    }
}

FuzzInput SplitFuzzInput(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    // Example: {2, a, b, c} gives plan {a, b} and script {c}; a length byte past the end makes all
    // the rest the plan and leaves the script empty.
    const std::size_t length = std::min<std::size_t>(data[0], data.size() - 1);
    return {data.subspan(1, length), data.subspan(1 + length)};
}

void RunPlan(LineMaster& master, std::span<const std::uint8_t> plan, std::size_t shortest,
             std::size_t choices) {
    for (const std::uint8_t step : plan) {
        if (master.Failed()) return;
        switch (step % 3) {
            case 0:
                master.Reset();
                break;
            case 1: {
                // Example: step 4 is 4 % 3 = 1, a transfer of shortest + 1 bytes (with choices
                // above 1), each byte 4.
                std::vector<std::uint8_t> bytes(shortest + step / 3 % choices, step);
                master.Touch(bytes);
                break;
            }
            default: {
                Rom path{};
                path.fill(step);
                int last_zero = 0;
                // Example: step 5 searches a path of all 5s from discrepancy 5.
                master.Search(path, step % 65, last_zero);
                // Aborting makes the fuzzer keep this input as a crash.
                if (last_zero < 0 || last_zero > 64) std::abort();
                break;
            }
        }
    }
}

}  // namespace platform::onewire::fuzzing
