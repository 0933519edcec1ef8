#pragma once
// The driver's debug output for the control socket's subscribers: every line goes to each
// subscriber's queue; a subscriber that falls far behind loses the oldest lines and is
// told how many.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace usbqsd::host {

class DebugSubscription {
public:
    // Waits for the next line; false once ended.
    bool Next(std::string& line);
    // From any thread: Next returns false from now on.
    void End();

private:
    friend class DebugFanOut;
    void Push(std::string_view line);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    std::size_t dropped_ = 0;
    bool ended_ = false;
};

class DebugFanOut {
public:
    std::shared_ptr<DebugSubscription> Subscribe();
    void Publish(std::string_view line);

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<DebugSubscription>> subscribers_;
};

}  // namespace usbqsd::host
