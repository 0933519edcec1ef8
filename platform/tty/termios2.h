#pragma once
// The kernel's terminal settings with the rates in bits per second (termios2), so that any
// rate a device offers can be read and set, not only those with a Bnnn constant. The flag
// and control character values are those of <termios.h>.
#include <array>
#include <cstdint>

namespace platform::tty {

struct Termios2 {
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::uint8_t line = 0;
    std::array<std::uint8_t, 19> cc{};
    std::uint32_t ispeed = 0, ospeed = 0;  // bits per second, also for a Bnnn rate

    bool operator==(const Termios2&) const = default;
};

// The rate bits of cflag, and the value that says "the rate is in ispeed and ospeed".
inline constexpr std::uint32_t kRateMask = 010017;
inline constexpr std::uint32_t kRateInSpeeds = 010000;

// The settings of the terminal `fd` (on a pseudo-terminal master: those of its slave).
bool GetTermios2(int fd, Termios2& settings);
// Changes them at once.
bool SetTermios2(int fd, const Termios2& settings);
// The bits set in `mask` keep their values whatever programs set (TIOCSLCKTRMIOS; needs
// the right to administer the system). False when that is refused.
bool LockTermios(int fd, const Termios2& mask);

// Asks for `bits_per_second` both ways: with its Bnnn constant when there is one, else as
// a rate in the speeds.
void SetRate(Termios2& settings, std::uint32_t bits_per_second);

}  // namespace platform::tty
