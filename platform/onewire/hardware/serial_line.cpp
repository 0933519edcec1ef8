/*
 * Wraps a POSIX serial port for the adapters. Open takes the device exclusively, sets raw
 * non-blocking mode at the requested rate, raises DTR and RTS, waits kPowerUpMs and flushes. Write
 * and Read loop over partial transfers against one deadline per call, waiting in WaitFor, which
 * turns poll results into Ok, TimedOut or Failed. SetBaud records the rate in baud_ and whether it
 * really changed in rate_changed_, and Takes probes a rate and restores both. After Close, fd_ is
 * -1 and every call fails.
 */
#include "platform/onewire/hardware/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform::onewire {
namespace {

// Only the listed rates map to a speed; any other gives B0, which SetBaud refuses.
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

}  // namespace

SerialLine::~SerialLine() {
    Close();
}

SerialLine::Status SerialLine::Open(const std::filesystem::path& device, int baud) {
    Close();
    // Because of O_NONBLOCK, read and write never block, and all waiting happens in poll. O_NOCTTY
    // keeps the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return Status::Missing;
            case EACCES:
            case EPERM:
                return Status::NoAccess;
            case EBUSY:
                return Status::Busy;  // held exclusively (TIOCEXCL)
            default:
                return Status::Failed;
        }
    }
    // Programs that lock the device keep us out and are kept out; TIOCEXCL also refuses
    // opens by programs that do not lock (except the superuser's).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno == EWOULDBLOCK ? Status::Busy : Status::Failed;
    }
    termios settings{};
    // fd_ is not yet set, so the descriptor is closed directly here rather than through Close.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        return Status::Failed;
    }
    // fd_ must be set before SetBaud, which refuses a closed port. From here on, Close cleans up.
    fd_ = fd;
    ::cfmakeraw(&settings);
    // HUPCL: the port drops DTR and RTS when we close it, so that the adapter loses its
    // power and starts afresh at the next open (a port may have been set up without it).
    settings.c_cflag |= CLOCAL | CREAD | HUPCL;
    // Together with cfmakeraw's 8 data bits, this gives 8N1 without hardware flow control.
    settings.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    // With VMIN and VTIME both 0, read returns at once with whatever is there; the timing comes
    // from WaitFor.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0 || !SetBaud(baud)) {
        Close();
        return Status::Failed;
    }
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines);  // ports without modem lines (ptys) do without
    // Gives the adapter time to power up from the modem lines before anything is sent.
    clock_.SleepFor(kPowerUpMs);
    ::tcflush(fd_, TCIOFLUSH);  // what the adapter may have sent while it came up
    return Status::Ok;
}

bool SerialLine::HungUp() const {
    // A closed line counts as hung up.
    if (fd_ < 0) return true;
    pollfd entry{fd_, 0, 0};
    // Poll reports hang-up and error even with no events requested; a failing poll also counts as
    // hung up.
    return ::poll(&entry, 1, 0) < 0 || (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A driver may accept a rate and set another, so the output speed is read back. Afterwards the old
// rate and rate_changed_ come back; with no rate set before (baud_ 0), restoring fails and so does
// Takes.
bool SerialLine::Takes(int baud) {
    const int before = baud_;
    const bool changed = rate_changed_;
    termios settings{};
    const bool taken = SetBaud(baud) && ::tcgetattr(fd_, &settings) == 0 &&
                       ::cfgetospeed(&settings) == SpeedOf(baud);
    const bool back = SetBaud(before);
    rate_changed_ = changed;
    return back && taken;
}

void SerialLine::Close() {
    if (fd_ < 0) return;
    ::close(fd_);  // also ends the lock and the exclusive use
    fd_ = -1;
    // baud_ 0 matches no rate, so a caller that compares Baud() sets the rate again after
    // reopening.
    baud_ = 0;
}

bool SerialLine::SetBaud(int baud) {
    const speed_t speed = SpeedOf(baud);
    termios settings{};
    if (fd_ < 0 || speed == B0 || ::tcgetattr(fd_, &settings) != 0) return false;
    // True only when the new speed differs from the port's current one. It is set before
    // tcsetattr, so it stays even when that call fails.
    rate_changed_ = ::cfgetospeed(&settings) != speed;
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
    baud_ = baud;
    return true;
}

bool SerialLine::Break(int ms) {
    // tcdrain lets queued output finish first, so the break follows it on the line.
    if (fd_ < 0 || ::tcdrain(fd_) != 0 || ::ioctl(fd_, TIOCSBRK) != 0) return false;
    clock_.SleepFor(ms);
    return ::ioctl(fd_, TIOCCBRK) == 0;
}

void SerialLine::DiscardInput() {
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool SerialLine::Write(std::span<const std::uint8_t> bytes, int timeout_ms) {
    // One deadline covers the whole write, so partial writes do not extend it.
    const std::int64_t deadline = clock_.TickMs() + timeout_ms;
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno != EAGAIN) {
            return false;
        } else if (WaitFor(POLLOUT, deadline) != ReadResult::Ok) {
            return false;
        }
    }
    return true;
}

SerialLine::ReadResult SerialLine::Read(std::span<std::uint8_t> bytes, int timeout_ms) {
    const std::int64_t deadline = clock_.TickMs() + timeout_ms;
    while (!bytes.empty()) {
        if (fd_ < 0) return ReadResult::Failed;
        // Each read waits first, so that a hang-up or the deadline ends the loop.
        const ReadResult ready = WaitFor(POLLIN, deadline);
        if (ready != ReadResult::Ok) return ready;
        const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
        if (got > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return ReadResult::Failed;  // readable without data: hung up
        }
    }
    return ReadResult::Ok;
}

SerialLine::ReadResult SerialLine::WaitFor(short events, std::int64_t deadline) {
    const std::int64_t remaining = deadline - clock_.TickMs();
    // Once the deadline has passed, this reports TimedOut without polling, even if data is
    // waiting.
    if (remaining <= 0) return ReadResult::TimedOut;
    pollfd entry{fd_, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
    if (ready == 0) return ReadResult::TimedOut;
    // An interrupted poll counts as ready. The following read then gets EAGAIN and loops back here
    // with the time left.
    if (ready < 0) return errno == EINTR ? ReadResult::Ok : ReadResult::Failed;
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) return ReadResult::Failed;
    if ((entry.revents & events) == 0) return ReadResult::Failed;  // hung up
    return ReadResult::Ok;
}

}  // namespace platform::onewire
