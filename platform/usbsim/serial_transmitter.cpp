/*
 * Times the queued characters as runs. A run begins on an empty queue, at a format change or at a
 * resume, and its k-th character ends at RunEndNs(start, k), so rounding never accumulates from
 * one character to the next. A hold freezes the run until Resume starts a new one.
 */
#include "platform/usbsim/serial_transmitter.h"

namespace platform::usbsim {

void SerialTransmitter::Push(const LineChar& c, std::int64_t now_ns) {
    if (queue_.empty()) {
        // Only an empty queue starts a new run; a character pushed behind others keeps their
        // timing.
        run_start_ns_ = now_ns;
        run_sent_ = 0;
    }
    queue_.push_back(c);
}

void SerialTransmitter::AdvanceTo(std::int64_t now_ns, const Sink& sink,
                                  const std::function<bool()>& may_start) {
    if (!format_.Runs() || held_) return;
    while (!queue_.empty() && format_.RunEndNs(run_start_ns_, run_sent_ + 1) <= now_ns) {
        // A refusal leaves the character queued and holds the line. Until Resume, AdvanceTo sends
        // nothing and NextEventNs reports nothing.
        if (may_start && !may_start()) {
            held_ = true;
            return;
        }
        LineChar c = queue_.front();
        queue_.pop_front();
        ++run_sent_;
        c.format = format_;
        sink(c);
    }
}

void SerialTransmitter::Sync(const LineFormat& format, std::int64_t now_ns) {
    // An unchanged format keeps the current run, so repeated Syncs do not delay the character on
    // the line.
    if (format == format_) return;
    format_ = format;
    run_start_ns_ = now_ns;
    run_sent_ = 0;
}

void SerialTransmitter::Resume(std::int64_t now_ns) {
    if (!held_) return;
    held_ = false;
    run_start_ns_ = now_ns;
    run_sent_ = 0;
}

std::optional<std::int64_t> SerialTransmitter::NextEventNs() const {
    if (queue_.empty() || !format_.Runs() || held_) return std::nullopt;
    return format_.RunEndNs(run_start_ns_, run_sent_ + 1);
}

}  // namespace platform::usbsim
