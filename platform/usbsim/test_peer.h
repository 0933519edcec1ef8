#pragma once
// The far end of a UART that a test drives by hand: it sends characters (also with parity
// or framing errors, and breaks), drives the modem lines the UART reads, and records what
// the UART sent. The peer always talks at the UART's current rate and frame format.
//
// A peer belongs to the chip it was attached to; it stays usable while that chip lives and
// goes quiet (sends nothing, records nothing) once another far end replaces it.
#include <cstdint>
#include <span>
#include <vector>

namespace platform::usbsim {

class TestPeer {
public:
    virtual ~TestPeer() = default;

    // Queues characters; they reach the UART one after another, each a full frame time
    // after the previous one (the first a frame time from now, or after what is queued).
    virtual void Send(std::span<const std::uint8_t> bytes) = 0;
    virtual void SendWithParityError(std::uint8_t byte) = 0;
    virtual void SendWithFramingError(std::uint8_t byte) = 0;
    // A break: the line held at space for longer than a frame.
    virtual void SendBreak() = 0;

    // The peer's outputs, i.e. the UART's modem status inputs.
    virtual void SetCts(bool on) = 0;
    virtual void SetDsr(bool on) = 0;
    virtual void SetRi(bool on) = 0;
    virtual void SetDcd(bool on) = 0;

    // The UART's modem control outputs as the peer sees them (off while the UART loops
    // internally).
    virtual bool Dtr() const = 0;
    virtual bool Rts() const = 0;

    // Characters the UART sent to the peer (break conditions are counted separately).
    virtual std::vector<std::uint8_t> Received() const = 0;
    virtual int BreaksReceived() const = 0;
};

}  // namespace platform::usbsim
