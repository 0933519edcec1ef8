// Only the kernel's headers here: they and <termios.h> cannot share a file.
#include "platform/tty/termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstring>

// Declared here rather than taken from a C library header, so that this file needs only the kernel
// headers.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform::tty {
namespace {

// Ties the public struct and constants to the kernel's. The cc copies move exactly NCCS bytes, and
// kRateMask and kRateInSpeeds must equal CBAUD and BOTHER, so a mismatch fails the build.
static_assert(sizeof(Termios2::cc) == NCCS);
static_assert(kRateMask == CBAUD && kRateInSpeeds == BOTHER);

// Copies field by field into the kernel layout; the value-initialised result leaves any padding or
// other kernel fields zero.
termios2 ToKernel(const Termios2& in) {
    termios2 out{};
    out.c_iflag = in.iflag;
    out.c_oflag = in.oflag;
    out.c_cflag = in.cflag;
    out.c_lflag = in.lflag;
    out.c_line = in.line;
    std::memcpy(out.c_cc, in.cc.data(), NCCS);
    out.c_ispeed = in.ispeed;
    out.c_ospeed = in.ospeed;
    return out;
}

struct RateConstant {
    std::uint32_t rate;
    std::uint32_t constant;
};
// Rates that have a Bnnn constant; SetRate scans this list and falls back to BOTHER for any rate
// it does not find.
constexpr RateConstant kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

bool GetTermios2(int fd, Termios2& settings) {
    termios2 kernel{};
    // A failed TCGETS2 returns before anything is written, so `settings` is left as it was.
    if (ioctl(fd, TCGETS2, &kernel) != 0) return false;
    settings.iflag = kernel.c_iflag;
    settings.oflag = kernel.c_oflag;
    settings.cflag = kernel.c_cflag;
    settings.lflag = kernel.c_lflag;
    settings.line = kernel.c_line;
    std::memcpy(settings.cc.data(), kernel.c_cc, NCCS);
    settings.ispeed = kernel.c_ispeed;
    settings.ospeed = kernel.c_ospeed;
    return true;
}

bool SetTermios2(int fd, const Termios2& settings) {
    const termios2 kernel = ToKernel(settings);
    return ioctl(fd, TCSETS2, &kernel) == 0;
}

// The lock request takes the older termios layout, so only the flags, line and control characters
// of the mask are passed on; its ispeed and ospeed are not.
bool LockTermios(int fd, const Termios2& mask) {
    const termios2 full = ToKernel(mask);
    termios locked{};
    locked.c_iflag = full.c_iflag;
    locked.c_oflag = full.c_oflag;
    locked.c_cflag = full.c_cflag;
    locked.c_lflag = full.c_lflag;
    locked.c_line = full.c_line;
    std::memcpy(locked.c_cc, full.c_cc, NCCS);
    return ioctl(fd, TIOCSLCKTRMIOS, &locked) == 0;
}

void SetRate(Termios2& settings, std::uint32_t bits_per_second) {
    // BOTHER is the default. For example, 250000 matches no entry, so cflag gets BOTHER and the
    // rate travels in the speeds; 115200 matches and gets B115200.
    std::uint32_t constant = BOTHER;
    for (const RateConstant& entry : kRates) {
        if (entry.rate == bits_per_second) constant = entry.constant;
    }
    // Clears both the output rate bits (CBAUD) and the input rate bits (CBAUD shifted up by
    // IBSHIFT) before putting in the chosen constant.
    settings.cflag =
        (settings.cflag & ~static_cast<std::uint32_t>(CBAUD | (CBAUD << IBSHIFT))) | constant;
    // Both speeds are filled even when a Bnnn constant was found, which keeps them in bits per
    // second as the header promises.
    settings.ispeed = settings.ospeed = bits_per_second;
}

}  // namespace platform::tty
