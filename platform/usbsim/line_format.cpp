/*
 * Turns the line control register and the divisor into a frame format and computes how long runs
 * of characters take. The arithmetic is 128-bit, so large counts at slow rates cannot overflow the
 * product.
 */
#include "platform/usbsim/line_format.h"

namespace platform::usbsim {

namespace {
__extension__ using Wide = unsigned __int128;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
}  // namespace

LineFormat LineFormat::From(std::uint8_t lcr, std::uint16_t divisor, std::uint32_t base_hz) {
    LineFormat format;
    format.base_hz = base_hz;
    format.divisor = divisor;
    // LCR bits 0..1 add 0 to 3 data bits to the base of 5.
    format.data_bits = 5 + (lcr & 0x03);
    format.parity = static_cast<std::uint8_t>(lcr & 0x38);
    if ((lcr & 0x04) == 0) {
        format.stop_half_bits = 2;
    } else {
        // Bit 2 set gives one and a half stop bits with five data bits, and two stop bits
        // otherwise.
        format.stop_half_bits = format.data_bits == 5 ? 3 : 4;
    }
    return format;
}

std::int64_t LineFormat::RunEndNs(std::int64_t start_ns, std::int64_t count) const {
    // count frames of FrameHalfBits() / 2 bits at base_hz / divisor bits per second.
    const Wide numerator = static_cast<Wide>(count) * static_cast<Wide>(FrameHalfBits()) * divisor *
                           static_cast<Wide>(kNsPerSecond);
    const Wide denominator = static_cast<Wide>(2) * base_hz;
    // Rounds up. At 115200 Hz, divisor 1 and 8N1 (20 half bits), one character takes 2e10 / 230400
    // = 86805.55 ns, reported as 86806.
    return start_ns + static_cast<std::int64_t>((numerator + denominator - 1) / denominator);
}

bool LineFormat::Matches(const LineFormat& other) const {
    // Compares base_hz / divisor by cross-multiplying, so 230400 / 2 matches 115200 / 1 without
    // division. Stop bits are not compared.
    const bool same_rate = static_cast<std::uint64_t>(base_hz) * other.divisor ==
                           static_cast<std::uint64_t>(other.base_hz) * divisor;
    return Runs() && other.Runs() && same_rate && data_bits == other.data_bits &&
           parity == other.parity;
}

}  // namespace platform::usbsim
