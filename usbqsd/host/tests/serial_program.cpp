/*
 * Drives a published port's link the way a plain program would. The constructor opens the link
 * non-blocking and puts it in raw mode, and SetLine rewrites the frame and rate through the
 * termios2 interface. Write, Read and SeesHangUp each turn their millisecond timeout into one
 * steady-clock end point on entry, then loop over poll until done, so retries after EAGAIN or
 * EINTR never stretch the total wait. The descriptor is the only state; Close and the destructor
 * release it and leave -1.
 */
#include "usbqsd/host/tests/serial_program.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/tty/termios2.h"

namespace usbqsd::host::testkit {
namespace {

// Milliseconds left until `end`, clamped at 0, so a passed deadline makes poll return at once
// instead of getting a negative timeout, which poll takes as waiting forever.
int Remaining(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

SerialProgram::SerialProgram(const std::filesystem::path& link) {
    // O_NOCTTY keeps the link from becoming the process's controlling terminal; O_NONBLOCK makes
    // read and write return EAGAIN instead of blocking, which the poll loops below need to keep
    // their deadlines.
    fd_ = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    // Raw mode turns off echo, line editing and character translation, so bytes sent through a
    // loopback come back unchanged.
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
}

SerialProgram::~SerialProgram() {
    Close();
}

void SerialProgram::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SerialProgram::SetLine(unsigned rate, int bits, char parity, int stop, bool rts_cts) {
    platform::tty::Termios2 settings;
    if (!platform::tty::GetTermios2(fd_, settings)) return false;
    // Every frame bit is cleared first, so a call never inherits parity, stop bits or handshake
    // from an earlier SetLine.
    settings.cflag &=
        ~static_cast<std::uint32_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr std::uint32_t kSizes[] = {CS5, CS6, CS7, CS8};
    // `bits` must be 5 to 8 to index kSizes; for example 7 gives CS7. CREAD turns the receiver on
    // and CLOCAL ignores the modem lines.
    settings.cflag |= kSizes[bits - 5] | CREAD | CLOCAL;
    if (parity != 'N') settings.cflag |= PARENB;
    // 'E' sets only PARENB, 'O' adds PARODD, 'S' adds CMSPAR, and 'M' adds both PARODD and CMSPAR.
    if (parity == 'O' || parity == 'M') settings.cflag |= PARODD;
    if (parity == 'M' || parity == 'S') settings.cflag |= CMSPAR;
    if (stop == 2) settings.cflag |= CSTOPB;
    if (rts_cts) settings.cflag |= CRTSCTS;
    // The rate goes through termios2, so a value such as 250000 that has no Bnnn constant can
    // still be requested.
    platform::tty::SetRate(settings, rate);
    return platform::tty::SetTermios2(fd_, settings);
}

bool SerialProgram::Write(std::span<const std::uint8_t> bytes, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            // A partial write advances the span by `n` and tries again at once, without polling.
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        // A zero return, EAGAIN or EINTR falls through to wait for POLLOUT; a poll timeout or poll
        // error gives false.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd entry{fd_, POLLOUT, 0};
        if (::poll(&entry, 1, Remaining(end)) <= 0) return false;
    }
    return true;
}

std::vector<std::uint8_t> SerialProgram::Read(std::size_t count, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
        pollfd entry{fd_, POLLIN, 0};
        // A timeout or poll error ends the loop; the vector is then shrunk to what arrived, for
        // example 1 byte when 2 were asked for.
        if (::poll(&entry, 1, Remaining(end)) <= 0) break;
        const ssize_t n = ::read(fd_, bytes.data() + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    bytes.resize(got);
    return bytes;
}

bool SerialProgram::SeesHangUp(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::uint8_t byte;
    for (;;) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, Remaining(end)) <= 0) return false;
        // POLLHUP, end of file, or a read error other than EAGAIN or EINTR all count as a hang-up;
        // any data that is still readable is consumed one byte at a time until one of them shows.
        if (entry.revents & POLLHUP) return true;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

}  // namespace usbqsd::host::testkit
