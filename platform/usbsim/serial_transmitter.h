#pragma once
// The sending side of a serial line: characters wait in order and leave one frame time
// apart while the line runs. Time moves only through AdvanceTo(); the owner calls Sync()
// whenever the line's format may have changed, so that the character on the line starts
// over at the new rate. A line that may not start its next character (a missing CTS under
// automatic flow control) holds until Resume().
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/usbsim/line_format.h"

namespace platform::usbsim {

class SerialTransmitter {
public:
    using Sink = std::function<void(const LineChar&)>;

    // Queues a character; an idle line starts sending it at `now_ns`.
    void Push(const LineChar& c, std::int64_t now_ns);
    // Hands every character finished by `now_ns` to `sink`, stamped with the format. Before
    // each character `may_start` (when given) is asked; when it refuses, the line holds.
    void AdvanceTo(std::int64_t now_ns, const Sink& sink,
                   const std::function<bool()>& may_start = {});
    bool Held() const { return held_; }
    // A held line starts its next character at `now_ns`.
    void Resume(std::int64_t now_ns);
    // Takes `format` from `now_ns` on; a change restarts the character on the line.
    void Sync(const LineFormat& format, std::int64_t now_ns);
    // When the next character will be finished, if the line runs and has one.
    std::optional<std::int64_t> NextEventNs() const;
    void Clear() { queue_.clear(); }

    std::size_t size() const { return queue_.size(); }
    bool empty() const { return queue_.empty(); }
    const LineFormat& format() const { return format_; }

private:
    std::deque<LineChar> queue_;
    LineFormat format_;
    std::int64_t run_start_ns_ = 0;  // when the current run of characters began
    std::int64_t run_sent_ = 0;      // characters of the run already finished
    bool held_ = false;
};

}  // namespace platform::usbsim
