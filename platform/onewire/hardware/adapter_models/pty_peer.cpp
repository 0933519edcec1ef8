/*
 * Runs the model end of a pseudo-terminal. The constructor opens the master, keeps the slave open
 * itself, sets it raw at 9600 baud and watches it with inotify; Start then runs Run on a thread
 * that polls master and watch every 10 ms. The watch counts opens and closes, and when the last
 * close leaves HUPCL set it tells the derived model that power was lost. Characters from the
 * master go to OnReceived with the port's current rate, and Send writes answers back, garbled when
 * the program's rate differs.
 */
#include "platform/onewire/hardware/adapter_models/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace platform::onewire::adapter_models {
namespace {

// How long Send waits, in 1 ms polls, for the program's port to reach the rate of an answer.
constexpr int kRateSwitchMs = 500;
// Bounds how long Stop waits for the thread to see the stop request.
constexpr int kPollMs = 10;

// Only these termios speeds are known; any other gives 0.
int BaudOf(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

}  // namespace

PtyPeer::PtyPeer(ModelTiming timing) : timing_(timing) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    slave_path_ = ::ptsname(master_);
    holder_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (holder_ < 0 || ::tcgetattr(holder_, &settings) != 0) {
        throw std::runtime_error("pseudo-terminal slave cannot be opened");
    }
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B9600);  // as a serial port starts
    ::tcsetattr(holder_, TCSANOW, &settings);
    // Answers nobody reads (no session open) must not block the peer.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Our own hold on the slave is older than the watch and not counted.
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_CLOSE covers closes with and without writing, so every close of the slave by a program is
    // counted.
    if (watch_ < 0 || ::inotify_add_watch(watch_, slave_path_.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        throw std::runtime_error("the pseudo-terminal's opens cannot be watched");
    }
}

PtyPeer::~PtyPeer() {
    Stop();
    if (watch_ >= 0) ::close(watch_);
    if (holder_ >= 0) ::close(holder_);
    if (master_ >= 0) ::close(master_);
}

void PtyPeer::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void PtyPeer::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

int PtyPeer::ProgramBaud() const {
    termios settings{};  // on the master, the slave's settings
    // The output speed stands for the port's rate.
    return ::tcgetattr(master_, &settings) == 0 ? BaudOf(::cfgetospeed(&settings)) : 0;
}

void PtyPeer::Run(std::stop_token stop) {
    std::vector<std::uint8_t> buffer(4096);
    while (!stop.stop_requested()) {
        std::array<pollfd, 2> entries{{{master_, POLLIN, 0}, {watch_, POLLIN, 0}}};
        // A time-out or an interrupted poll just loops, so the stop request is checked at least
        // every kPollMs.
        if (::poll(entries.data(), entries.size(), kPollMs) <= 0) continue;
        // Opens and closes first: they happened before any character that came with them.
        if ((entries[1].revents & POLLIN) != 0) WatchOpens();
        if ((entries[0].revents & POLLIN) == 0) continue;
        const ssize_t got = ::read(master_, buffer.data(), buffer.size());
        if (got <= 0) continue;
        // received_ equals the count saved at power-down only until the first read after it. For
        // example, after 120 characters a power-down saves 120; the next read of 5 notes the tick,
        // and at 125 later reads no longer match.
        if (received_ == received_at_power_up_ && timing_.clock != nullptr) {
            first_char_tick_ = timing_.clock->TickMs();
        }
        received_ += got;
        OnReceived(std::span(buffer).first(static_cast<std::size_t>(got)), ProgramBaud());
    }
}

bool PtyPeer::HangsUpOnClose() const {
    termios settings{};  // the slave's, as the program that closed it left them
    return ::tcgetattr(master_, &settings) == 0 && (settings.c_cflag & HUPCL) != 0;
}

void PtyPeer::WatchOpens() {
    // Aligned so that the records in the buffer can be read in place as inotify_event.
    alignas(inotify_event) std::array<char, 4096> events{};
    for (;;) {
        const ssize_t got = ::read(watch_, events.data(), events.size());
        // The watch is non-blocking: once drained, read fails and the loop ends.
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            if ((event->mask & IN_OPEN) != 0) {
                ++opens_;
                ++open_now_;
            }
            // open_now_ only goes down while above zero. Only the close that brings it to zero can
            // power down, and only with HUPCL set then; the saved count and the -1 tick make
            // FirstCharTick start over for the next session.
            if ((event->mask & IN_CLOSE) != 0 && open_now_ > 0 && --open_now_ == 0 &&
                HangsUpOnClose()) {
                received_at_power_up_ = received_.load();
                first_char_tick_ = -1;
                OnPowerDown();
            }
            // Each record is the fixed header followed by `len` bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void PtyPeer::Send(std::span<const std::uint8_t> chars, int baud) {
    // Up to kRateSwitchMs single-millisecond polls for the program to switch its port to `baud`.
    for (int waited = 0; ProgramBaud() != baud && waited < kRateSwitchMs; waited += 1) {
        ::poll(nullptr, 0, 1);
    }
    std::vector<std::uint8_t> out(chars.begin(), chars.end());
    if (ProgramBaud() != baud) {
        for (std::uint8_t& c : out) c = static_cast<std::uint8_t>(c ^ 0x5A);  // framing errors
    }
    std::span<const std::uint8_t> rest(out);
    while (!rest.empty()) {
        const ssize_t written = ::write(master_, rest.data(), rest.size());
        if (written <= 0) break;  // nobody reads: the characters are lost on the line
        rest = rest.subspan(static_cast<std::size_t>(written));
    }
    // Counts every character meant for the program, whether or not it was written.
    sent_ += static_cast<std::int64_t>(out.size());
}

}  // namespace platform::onewire::adapter_models
