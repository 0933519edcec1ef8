/*
 * Fans each line out to every live subscription: Publish first prunes subscriptions that no longer
 * have an owner, then Push appends the line to each remaining queue under that subscription's own
 * mutex, and Next blocks its reader until a line, a loss notice or End arrives.
 */
#include "usbqsd/host/debug_fan_out.h"

#include <algorithm>
#include <sstream>

namespace usbqsd::host {
namespace {

// Lines a subscriber may have waiting.
constexpr std::size_t kMaxWaiting = 10000;

}  // namespace

bool DebugSubscription::Next(std::string& line) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_ || dropped_ != 0 || !lines_.empty(); });
    // End takes precedence over everything queued, so lines still waiting when End is called are
    // never returned.
    if (ended_) return false;
    // The loss notice is returned before the lines still queued, and the count starts again from
    // zero.
    if (dropped_ != 0) {
        std::ostringstream text;
        text << '(' << dropped_ << " lines of debug output lost: the monitor fell behind)";
        line = text.str();
        dropped_ = 0;
        return true;
    }
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

void DebugSubscription::End() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void DebugSubscription::Push(std::string_view line) {
    std::lock_guard lock(mutex_);
    // Once 10000 lines are waiting, the oldest is dropped for each new one, so memory stays
    // bounded however slow the reader is.
    if (lines_.size() == kMaxWaiting) {
        lines_.pop_front();
        ++dropped_;
    }
    lines_.emplace_back(line);
    changed_.notify_all();
}

std::shared_ptr<DebugSubscription> DebugFanOut::Subscribe() {
    auto subscription = std::make_shared<DebugSubscription>();
    std::lock_guard lock(mutex_);
    subscribers_.push_back(subscription);
    return subscription;
}

void DebugFanOut::Publish(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : subscribers_) {
        if (const auto subscription = weak.lock()) subscription->Push(line);
    }
}

}  // namespace usbqsd::host
