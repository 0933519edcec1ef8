#include "platform/usbsim/serial_transmitter.h"

namespace platform::usbsim {

void SerialTransmitter::Push(const LineChar& c, std::int64_t now_ns) {
    if (queue_.empty()) {
        run_start_ns_ = now_ns;
        run_sent_ = 0;
    }
    queue_.push_back(c);
}

void SerialTransmitter::AdvanceTo(std::int64_t now_ns, const Sink& sink) {
    if (!format_.Runs()) return;
    while (!queue_.empty() && format_.RunEndNs(run_start_ns_, run_sent_ + 1) <= now_ns) {
        LineChar c = queue_.front();
        queue_.pop_front();
        ++run_sent_;
        c.format = format_;
        sink(c);
    }
}

void SerialTransmitter::Sync(const LineFormat& format, std::int64_t now_ns) {
    if (format == format_) return;
    format_ = format;
    run_start_ns_ = now_ns;
    run_sent_ = 0;
}

std::optional<std::int64_t> SerialTransmitter::NextEventNs() const {
    if (queue_.empty() || !format_.Runs()) return std::nullopt;
    return format_.RunEndNs(run_start_ns_, run_sent_ + 1);
}

}  // namespace platform::usbsim
