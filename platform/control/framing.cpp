/*
 * Sends and receives length-prefixed frames on blocking stream sockets. ReadAll and WriteAll loop
 * over partial transfers and retry after EINTR; ReadFrame reads the four-byte head, checks the
 * size against the limit, then reads the body.
 */
#include "platform/control/framing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform::control {
namespace {

// All of `bytes`: 1; the peer closed before the first byte: 0; failed or cut short: -1.
int ReadAll(int fd, std::span<std::uint8_t> bytes) {
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::recv(fd, bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            // Whether any byte came first tells a clean close between frames from one inside a
            // frame.
            return got == 0 ? 0 : -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return 1;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

FrameResult ReadFrame(int fd, std::size_t limit, std::vector<std::uint8_t>& frame,
                      std::size_t* size) {
    std::uint8_t head[4];
    const int got = ReadAll(fd, head);
    if (got == 0) return FrameResult::Closed;
    if (got < 0) return FrameResult::Broken;
    // Little-endian: head bytes 10 01 00 00 give 0x110, a 272-byte frame.
    const std::size_t length = static_cast<std::size_t>(head[0]) | head[1] << 8 | head[2] << 16 |
                               static_cast<std::size_t>(head[3]) << 24;
    if (size != nullptr) *size = length;
    // Checked before resizing, so an oversized size never allocates; its body stays unread and the
    // stream cannot be read further.
    if (length > limit) return FrameResult::TooLarge;
    frame.resize(length);
    return ReadAll(fd, frame) > 0 || length == 0 ? FrameResult::Ok : FrameResult::Broken;
}

bool WriteFrame(int fd, std::span<const std::uint8_t> frame) {
    const auto length = static_cast<std::uint32_t>(frame.size());
    const std::uint8_t head[4] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    return WriteAll(fd, head) && WriteAll(fd, frame);
}

}  // namespace platform::control
