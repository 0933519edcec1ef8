#include "platform/usbsim/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/tty/termios2.h"
#include "platform/usbsim/far_end.h"
#include "platform/usbsim/serial_transmitter.h"

namespace platform::usbsim {
namespace {

// Bytes from the device waiting for the line above which the device is not read on until
// the line has sent half of them; bytes for the device beyond which the device lost them.
constexpr std::size_t kMaxToLine = 4096;
constexpr std::size_t kMaxToDevice = 65536;

void Signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void Consume(int fd) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
}

// What the device is to be set to: the UART's line as the connector carries it.
struct LineState {
    LineFormat format;
    bool breaking = false;
    ModemOutputs outputs;

    bool operator==(const LineState& other) const {
        return format == other.format && breaking == other.breaking &&
               outputs.dtr == other.outputs.dtr && outputs.rts == other.outputs.rts;
    }
};

void ApplyFormat(int fd, const LineFormat& format) {
    tty::Termios2 settings;
    if (!tty::GetTermios2(fd, settings)) return;
    settings.cflag &= ~static_cast<std::uint32_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    static constexpr std::uint32_t kSizes[] = {CS5, CS6, CS7, CS8};
    settings.cflag |= kSizes[format.data_bits - 5];
    if (format.HasParity()) {
        settings.cflag |= PARENB;
        if ((format.parity & 0x10) == 0) settings.cflag |= PARODD;  // odd, or mark when stuck
        if ((format.parity & 0x20) != 0) settings.cflag |= CMSPAR;
    }
    if (format.stop_half_bits > 2) settings.cflag |= CSTOPB;
    if (format.Runs()) tty::SetRate(settings, format.Baud());
    tty::SetTermios2(fd, settings);
}

}  // namespace

// The far end on the connector. The chip calls it under its lock; the line's thread takes
// what it must do to the device under the end's own lock (taken after the chip's).
class TtyEnd final : public FarEnd {
public:
    TtyEnd(ChipAccess& chip, Uart& uart, int wake_fd)
        : chip_(chip), uart_(uart), wake_fd_(wake_fd) {}

    // Under the chip's lock.
    void Take(const LineChar& c) override {
        if (!attached_ || c.is_break) return;  // a break is the line state, see Sync
        std::lock_guard lock(mutex_);
        if (to_device_.size() >= kMaxToDevice) return;
        to_device_.push_back(static_cast<std::uint8_t>(c.data & c.format.DataMask()));
        Signal(wake_fd_);
    }
    ModemInputs Inputs() const override { return {.cts = true, .dsr = true, .dcd = true}; }
    void AdvanceTo(std::int64_t now_ns) override {
        const std::size_t before = to_line_.size();
        to_line_.AdvanceTo(now_ns, [this](const LineChar& c) { uart_.ReceiveFromLine(c); });
        if (reading_paused_ && before > kMaxToLine / 2 && to_line_.size() <= kMaxToLine / 2) {
            reading_paused_ = false;
            Signal(wake_fd_);
        }
    }
    void Sync(std::int64_t now_ns) override {
        to_line_.Sync(uart_.Format(), now_ns);
        if (!attached_) return;
        const LineState state{uart_.Format(), uart_.Breaking(), uart_.Outputs()};
        std::lock_guard lock(mutex_);
        if (applied_ && state == wanted_) return;
        wanted_ = state;
        applied_ = true;
        settings_changed_ = true;
        Signal(wake_fd_);
    }
    std::optional<std::int64_t> NextEventNs() const override { return to_line_.NextEventNs(); }
    void Detach() override { attached_ = false; }

    // On the line's thread.
    bool TakeSettings(LineState& state) {
        std::lock_guard lock(mutex_);
        if (!settings_changed_) return false;
        settings_changed_ = false;
        state = wanted_;
        return true;
    }
    std::vector<std::uint8_t> TakeForDevice() {
        std::lock_guard lock(mutex_);
        return std::exchange(to_device_, {});
    }
    void GiveBack(std::vector<std::uint8_t> unsent) {
        std::lock_guard lock(mutex_);
        unsent.insert(unsent.end(), to_device_.begin(), to_device_.end());
        to_device_ = std::move(unsent);
    }
    bool HasForDevice() {
        std::lock_guard lock(mutex_);
        return !to_device_.empty();
    }
    // Sends `bytes` to the UART; false when the device should not be read for now.
    bool SendToLine(std::span<const std::uint8_t> bytes) {
        bool more = true;
        chip_.Change([&](std::int64_t now_ns) {
            if (!attached_) return;
            for (const std::uint8_t b : bytes) to_line_.Push(LineChar::Data(b), now_ns);
            reading_paused_ = to_line_.size() >= kMaxToLine;
            more = !reading_paused_;
        });
        return more;
    }
    bool ReadingPaused() {
        bool paused = false;
        chip_.Look([&] { paused = reading_paused_; });
        return paused;
    }

private:
    ChipAccess& chip_;
    Uart& uart_;
    const int wake_fd_;
    // Under the chip's lock.
    SerialTransmitter to_line_;
    bool attached_ = true;
    bool reading_paused_ = false;
    // Under mutex_.
    std::mutex mutex_;
    std::vector<std::uint8_t> to_device_;
    LineState wanted_;
    bool applied_ = false;
    bool settings_changed_ = false;
};

TtyLine::TtyLine(BridgeChip& chip, int uart, const std::filesystem::path& device)
    : chip_(chip), uart_(uart), device_(device) {
    fd_ = OpenDevice();
    if (fd_ < 0) {
        throw std::runtime_error(device.string() + " cannot be opened: " + std::strerror(errno));
    }
    int lines = 0;
    modem_lines_ = ::ioctl(fd_, TIOCMGET, &lines) == 0;
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stop_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const bool attached = chip_.AttachFarEnd(uart_, [this](ChipAccess& access, Uart& target) {
        end_ = std::make_shared<TtyEnd>(access, target, wake_fd_);
        return end_;
    });
    if (!attached) {
        ::close(fd_);
        ::close(wake_fd_);
        ::close(stop_fd_);
        throw std::runtime_error("the chip has no UART " + std::to_string(uart_));
    }
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

int TtyLine::OpenDevice() const {
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios raw{};
    if (::tcgetattr(fd, &raw) != 0) {
        ::close(fd);
        errno = ENOTTY;
        return -1;
    }
    ::cfmakeraw(&raw);
    // HUPCL: our close drops DTR and RTS (on a pseudo-terminal, the close is all of it).
    raw.c_cflag |= CLOCAL | CREAD | HUPCL;
    raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

TtyLine::~TtyLine() {
    chip_.DetachFarEnd(uart_);
    thread_.request_stop();
    Signal(stop_fd_);
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    ::close(wake_fd_);
    ::close(stop_fd_);
}

void TtyLine::Run(std::stop_token stop) {
    std::vector<std::uint8_t> buffer(4096);
    bool device_gone = false;  // the device hung up: nothing more to read or write
    ModemOutputs lines;
    bool lines_known = false;
    bool breaking = false;
    while (!stop.stop_requested()) {
        LineState state;
        if (end_->TakeSettings(state) && !device_gone) {
            if (!modem_lines_) {
                // A device without modem lines (a pseudo-terminal) is closed while DTR and
                // RTS are both low and opened again when one comes on: what sits on it loses
                // its power, and what it sent before is gone with it.
                const bool fed = state.outputs.dtr || state.outputs.rts;
                if (!fed && fd_ >= 0) {
                    ::close(fd_);
                    fd_ = -1;
                } else if (fed && fd_ < 0) {
                    fd_ = OpenDevice();
                    device_gone = fd_ < 0;
                    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
                    breaking = false;
                }
            }
            if (fd_ >= 0) {
                ApplyFormat(fd_, state.format);
                if (state.breaking != breaking) {
                    breaking = state.breaking;
                    ::ioctl(fd_, breaking ? TIOCSBRK : TIOCCBRK);  // a pty has no break
                }
                const auto set_line = [&](bool on, bool was, int bit) {
                    if (lines_known && on == was) return;
                    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
                };
                set_line(state.outputs.dtr, lines.dtr, TIOCM_DTR);
                set_line(state.outputs.rts, lines.rts, TIOCM_RTS);
                lines = state.outputs;
                lines_known = true;
            }
        }
        const bool open = !device_gone && fd_ >= 0;
        if (!open) end_->TakeForDevice();  // nobody takes it
        if (open) {
            std::vector<std::uint8_t> out = end_->TakeForDevice();
            std::size_t sent = 0;
            while (sent < out.size()) {
                const ssize_t n = ::write(fd_, out.data() + sent, out.size() - sent);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    if (n < 0 && errno != EAGAIN) device_gone = true;
                    break;
                }
            }
            if (sent < out.size() && !device_gone) {
                end_->GiveBack(
                    std::vector<std::uint8_t>(out.begin() + static_cast<long>(sent), out.end()));
            }
        }
        const bool read_device = open && !device_gone && !end_->ReadingPaused();
        short device_events = 0;
        if (read_device) device_events |= POLLIN;
        if (open && !device_gone && end_->HasForDevice()) device_events |= POLLOUT;
        pollfd fds[3] = {{stop_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {fd_, device_events, 0}};
        const nfds_t count = device_events != 0 ? 3 : 2;
        if (::poll(fds, count, -1) < 0) continue;
        if (fds[1].revents & POLLIN) Consume(wake_fd_);
        if (count < 3) continue;
        if (fds[2].revents & POLLIN) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got > 0) {
                end_->SendToLine(std::span(buffer).first(static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                device_gone = true;
            }
        } else if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            device_gone = true;
        }
    }
}

}  // namespace platform::usbsim
