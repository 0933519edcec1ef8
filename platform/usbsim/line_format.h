#pragma once
// The rate and frame format of one serial line, and the times its characters take.
#include <cstdint>

namespace platform::usbsim {

struct LineFormat {
    std::uint32_t base_hz = 0;  // the UART's rate at divisor 1
    std::uint16_t divisor = 0;  // 0 = the line does not run
    int data_bits = 5;          // 5..8
    std::uint8_t parity = 0;    // LCR bits 3..5: enable, even, stick
    int stop_half_bits = 2;     // 2 (one), 3 (one and a half) or 4 (two)

    // From the line control register and the divisor latch.
    static LineFormat From(std::uint8_t lcr, std::uint16_t divisor, std::uint32_t base_hz);

    bool Runs() const { return base_hz != 0 && divisor != 0; }
    bool HasParity() const { return (parity & 0x08) != 0; }
    std::uint32_t Baud() const { return Runs() ? base_hz / divisor : 0; }
    int FrameHalfBits() const {
        return 2 * (1 + data_bits + (HasParity() ? 1 : 0)) + stop_half_bits;
    }
    std::uint8_t DataMask() const { return static_cast<std::uint8_t>(0xFF >> (8 - data_bits)); }
    // The end of the `count`-th character of an unbroken run that began at `start_ns`,
    // exact to the nanosecond above (a run needs a running line).
    std::int64_t RunEndNs(std::int64_t start_ns, std::int64_t count) const;
    // A receiver set up like `other` reads this line's characters correctly.
    bool Matches(const LineFormat& other) const;

    bool operator==(const LineFormat&) const = default;
};

// One character on a line, as the receiving end sees it.
struct LineChar {
    std::uint8_t data = 0;
    bool parity_error = false;
    bool framing_error = false;
    bool is_break = false;
    LineFormat format;  // how it was sent

    static LineChar Data(std::uint8_t byte) {
        LineChar c;
        c.data = byte;
        return c;
    }
    static LineChar Break() {
        LineChar c;
        c.is_break = true;
        return c;
    }
};

}  // namespace platform::usbsim
