/*
 * Implements both sides of the test peer. The chip calls Take, AdvanceTo, Sync and Detach under
 * its lock, while the TestPeer methods run from the test and enter the chip through chip_.Change
 * for anything that alters state and chip_.Look for reads. Outgoing characters queue in tx_ with
 * the chip's current time, and AdvanceTo hands finished ones to the UART's receiver. After Detach,
 * sends and line changes are dropped and Dtr and Rts read false, while received_, breaks_ and
 * lines_ keep their last values.
 */
#include "platform/usbsim/test_peer_end.h"

namespace platform::usbsim {

void TestPeerEnd::Take(const LineChar& c) {
    // Characters that arrive after Detach are discarded, so received_ and breaks_ stop growing.
    if (!attached_) return;
    if (c.is_break) {
        ++breaks_;
    } else {
        // Only the bits selected by the character's own format mask are recorded, and parity or
        // framing flags on a data character are not kept.
        received_.push_back(static_cast<std::uint8_t>(c.data & c.format.DataMask()));
    }
}

void TestPeerEnd::AdvanceTo(std::int64_t now_ns) {
    // Finished characters go straight into the UART's receiver, inside the same locked call the
    // chip made.
    tx_.AdvanceTo(now_ns, [this](const LineChar& c) { uart_.ReceiveFromLine(c); });
}

void TestPeerEnd::Queue(const LineChar& c) {
    // Change supplies the chip's current time, so the character is timed from the moment the test
    // queued it.
    chip_.Change([&](std::int64_t now_ns) {
        if (attached_) tx_.Push(c, now_ns);
    });
}

void TestPeerEnd::Send(std::span<const std::uint8_t> bytes) {
    chip_.Change([&](std::int64_t now_ns) {
        if (!attached_) return;
        // All bytes are pushed within one Change call and share the same timestamp.
        for (const std::uint8_t b : bytes) tx_.Push(LineChar::Data(b), now_ns);
    });
}

void TestPeerEnd::SendWithParityError(std::uint8_t byte) {
    LineChar c = LineChar::Data(byte);
    c.parity_error = true;
    Queue(c);
}

void TestPeerEnd::SendWithFramingError(std::uint8_t byte) {
    LineChar c = LineChar::Data(byte);
    c.framing_error = true;
    Queue(c);
}

void TestPeerEnd::SendBreak() {
    Queue(LineChar::Break());
}

// The pointer to member lets the four setters share one locked write.
void TestPeerEnd::SetLine(bool ModemInputs::*line, bool on) {
    chip_.Change([&](std::int64_t) {
        if (attached_) lines_.*line = on;
    });
}

void TestPeerEnd::SetCts(bool on) {
    SetLine(&ModemInputs::cts, on);
}
void TestPeerEnd::SetDsr(bool on) {
    SetLine(&ModemInputs::dsr, on);
}
void TestPeerEnd::SetRi(bool on) {
    SetLine(&ModemInputs::ri, on);
}
void TestPeerEnd::SetDcd(bool on) {
    SetLine(&ModemInputs::dcd, on);
}

bool TestPeerEnd::Dtr() const {
    bool on = false;
    // A detached peer reports the line off, whatever the UART drives.
    chip_.Look([&] { on = attached_ && uart_.Outputs().dtr; });
    return on;
}

bool TestPeerEnd::Rts() const {
    bool on = false;
    chip_.Look([&] { on = attached_ && uart_.Outputs().rts; });
    return on;
}

std::vector<std::uint8_t> TestPeerEnd::Received() const {
    std::vector<std::uint8_t> copy;
    // Copied under the lock, so the test gets a snapshot while the chip may keep appending.
    chip_.Look([&] { copy = received_; });
    return copy;
}

int TestPeerEnd::BreaksReceived() const {
    int count = 0;
    chip_.Look([&] { count = breaks_; });
    return count;
}

}  // namespace platform::usbsim
