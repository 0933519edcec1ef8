#include "platform/ptyports/published_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/commapi/port_dcb.h"
#include "platform/ptyports/pty_terminal.h"
#include "platform/ptyports/termios_dcb.h"

namespace platform::ptyports {
namespace {

// Queues of a published port; input flow control starts at half the receive queue and
// ends at a quarter.
constexpr ULONG kQueueSize = 16384;
constexpr commapi::WORD kXoffLimit = kQueueSize / 2;
constexpr commapi::WORD kXonLimit = kQueueSize / 4;
// How long new settings wait for the data written before them to leave.
constexpr std::int64_t kDrainMs = 2000;
// A program may set its line several times in a row (a rate tried and taken back, say); the
// port gets the settings the program is left with, not every step, since each set-state
// call reprograms the chip for a good part of a second.
constexpr std::int64_t kSettleMs = 20;
// Escape function of the port driver: reads go on while comm errors are pending.
constexpr ULONG kIgnoreErrorsOnReads = 20;
constexpr ULONG kPurgeTransmit = 0, kPurgeReceive = 1;
// The event of a transmit queue that ran empty.
constexpr ULONG kTransmitQueueEmpty = 0x0004;
// Escape functions of the port driver for the modem control lines.
constexpr ULONG kSetRts = 3, kClearRts = 4, kSetDtr = 5, kClearDtr = 6;

void Signal(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

}  // namespace

PublishedPort::PublishedPort(vcomm::PortManager& ports, std::string com_name,
                             PublishOptions options)
    : ports_(ports),
      name_(std::move(com_name)),
      options_(std::move(options)),
      link_(options_.run_dir / name_) {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

PublishedPort::~PublishedPort() {
    Stop();
    thread_.join();
    ::close(wake_fd_);
}

void PublishedPort::Stop() {
    thread_.request_stop();
    Wake();
}

void PublishedPort::Wake() {
    Signal(wake_fd_);
}

void PublishedPort::Log(const std::string& message) const {
    if (options_.log) options_.log(name_ + ": " + message);
}

LendResult PublishedPort::Lend() {
    AskLend();
    return AwaitLend();
}

void PublishedPort::AskLend() {
    std::lock_guard lock(requests_);
    if (stopped_) {
        lend_answer_ = LendResult::Gone;
        lend_answered_ = true;
        return;
    }
    lend_asked_ = true;
    lend_answered_ = false;
    Wake();
}

LendResult PublishedPort::AwaitLend() {
    std::unique_lock lock(requests_);
    answered_.wait(lock, [this] { return lend_answered_; });
    return lend_answer_;
}

void PublishedPort::Return() {
    std::lock_guard lock(requests_);
    return_asked_ = true;
    Wake();
}

void PublishedPort::Run(std::stop_token stop) {
    // The port is opened and set to the terminal's first settings (its chip programmed,
    // which takes a good part of a second) before the link appears, so that a program that
    // finds the link finds the port ready.
    const bool opened = OpenPort();
    try {
        terminal_ = std::make_unique<PtyTerminal>(link_, options_.group);
    } catch (const std::exception& error) {
        Log(std::string("not published: ") + error.what());
        state_ = State::Gone;
        gone_ = true;
    }
    if (terminal_ != nullptr && opened) {
        ApplySettings();
        state_ = State::Ready;
    }
    std::vector<std::uint8_t> buffer;
    while (!stop.stop_requested()) {
        AnswerRequests();
        if (state_ != State::Gone && port_ != nullptr && port_->Removed()) {
            Log("the port's device went away");
            terminal_.reset();
            ClosePort();
            state_ = State::Gone;
            gone_ = true;
        }
        if (state_ == State::Serving && !leaving_) {
            ClearErrors();
            ToProgram();
        } else if (state_ == State::Ready || state_ == State::Serving) {
            DiscardInput();
        }
        const bool serving = state_ == State::Serving;
        const bool room = TransmitRoom() > 0;
        pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        if (terminal_ != nullptr && (!serving || leaving_)) {
            fds[1] = {terminal_->OpenEvents(), POLLIN, 0};
        }
        // A program that is served is watched for its end even while nothing moves; once it
        // has gone, the master is looked at only when there is room for what it left.
        if (serving && (room || !leaving_)) {
            const short events =
                static_cast<short>((room ? POLLIN : 0) | (to_program_.empty() ? 0 : POLLOUT));
            fds[2] = {terminal_->Master(), events, 0};
        }
        if (::poll(fds, 3, -1) < 0) continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        // A port given back before a program opened the link is the program's: the return
        // is taken before the open (both may have woken the same poll).
        AnswerRequests();
        if (fds[1].revents & POLLIN) OnOpenEvents();
        if (state_ == State::Serving && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!room && (fds[2].revents & POLLHUP)) {
                // Gone with its output waiting for room: taken as room frees up; what it
                // would have read is nobody's.
                leaving_ = true;
                to_program_.clear();
            } else {
                FromProgram();
            }
        }
    }
    {
        std::lock_guard lock(requests_);
        stopped_ = true;
        if (lend_asked_) {
            lend_asked_ = false;
            lend_answer_ = LendResult::Gone;
            lend_answered_ = true;
            answered_.notify_all();
        }
    }
    terminal_.reset();  // hang-up before the port closes, which may take a while
    if (port_ != nullptr) {
        // Nobody waits for what is still queued.
        std::lock_guard calls(calls_);
        if (!removed_) {
            port_->Functions().Purge(&port_->Record(), kPurgeTransmit);
            port_->Functions().Purge(&port_->Record(), kPurgeReceive);
        }
    }
    ClosePort();
}

void PublishedPort::NoticeProgramLeft() {
    if (state_ != State::Serving || terminal_->InUse()) return;
    // Closed, maybe with data still to be taken; taken as far as the queue has room.
    for (int round = 0; round < 4 && state_ == State::Serving; ++round) FromProgram();
}

void PublishedPort::AnswerRequests() {
    bool lend = false;
    bool give_back = false;
    {
        std::lock_guard lock(requests_);
        lend = std::exchange(lend_asked_, false);
        give_back = std::exchange(return_asked_, false);
    }
    if (give_back && state_ == State::Lent) state_ = OpenPort() ? State::Ready : State::Closed;
    if (!lend) return;
    LendResult answer = LendResult::InUse;
    // A program that opened the link a moment ago has it.
    if (terminal_ != nullptr && state_ != State::Lent) OnOpenEvents();
    NoticeProgramLeft();
    if (state_ == State::Gone) {
        answer = LendResult::Gone;
    } else if (state_ == State::Ready || state_ == State::Closed) {
        ClosePort();
        state_ = State::Lent;
        answer = LendResult::Lent;
    }
    std::lock_guard lock(requests_);
    lend_answer_ = answer;
    lend_answered_ = true;
    answered_.notify_all();
}

void PublishedPort::OnOpenEvents() {
    terminal_->TakeOpenEvents();
    // A program that wrote and closed at once (echo text > COM1) is served all the same.
    if (!terminal_->InUse() && !terminal_->Pending()) return;
    switch (state_) {
        case State::Ready:
            StartServing();
            break;
        case State::Closed:
            if (OpenPort()) {
                StartServing();
            } else {
                HangUp();
            }
            break;
        case State::Lent:
            Log("in use through the control socket; the program on the link is hung up");
            HangUp();
            break;
        case State::Serving:
            // Another program opened the link while the last one's output was being taken.
            if (leaving_) StartServing();
            break;
        case State::Gone:
            break;
    }
}

bool PublishedPort::OpenPort() {
    auto port = ports_.Open(
        name_,
        [this] {
            {
                std::lock_guard calls(calls_);
                removed_ = true;
            }
            Wake();
        },
        [this] { Wake(); });
    if (port == nullptr) {
        Log("cannot be opened");
        return false;
    }
    PORT_INFO& record = port->Record();
    {
        std::lock_guard calls(calls_);
        removed_ = false;
        port->Functions().EscapeFunction(&record, kIgnoreErrorsOnReads, 0, nullptr);
        port->SetupQueues(kQueueSize, kQueueSize);
        port->SetTransmitTrigger(kQueueSize / 2);
        port->Functions().SetEventMask(&record, kTransmitQueueEmpty, nullptr);
        commapi::FromPortDcb(record.Dcb, false, &applied_);
    }
    port_ = std::move(port);
    lines_dropped_ = false;  // the open raised them
    ApplySettings();
    return true;
}

void PublishedPort::ClosePort() {
    if (port_ == nullptr) return;
    port_->Close();
    port_.reset();
    to_program_.clear();
}

void PublishedPort::HangUp() {
    terminal_.reset();
    try {
        terminal_ = std::make_unique<PtyTerminal>(link_, options_.group);
    } catch (const std::exception& error) {
        Log(std::string("no longer published: ") + error.what());
        ClosePort();
        state_ = State::Gone;
        gone_ = true;
    }
}

void PublishedPort::StartServing() {
    state_ = State::Serving;
    leaving_ = false;
    to_program_.clear();
    if (lines_dropped_) SetModemLines(true);
    // What came while nobody had the link open is not the new program's.
    DiscardInput();
    ApplySettings();
}

void PublishedPort::EndServing() {
    state_ = State::Ready;
    leaving_ = false;
    to_program_.clear();
    DiscardInput();
    tty::Termios2 settings;
    if (terminal_->Settings(settings) && (settings.cflag & HUPCL) != 0) SetModemLines(false);
}

void PublishedPort::SetModemLines(bool on) {
    std::lock_guard calls(calls_);
    if (removed_ || port_ == nullptr) return;
    PORT_INFO& record = port_->Record();
    port_->Functions().EscapeFunction(&record, on ? kSetDtr : kClearDtr, 0, nullptr);
    port_->Functions().EscapeFunction(&record, on ? kSetRts : kClearRts, 0, nullptr);
    lines_dropped_ = !on;
}

std::size_t PublishedPort::TransmitRoom() {
    if (port_ == nullptr) return 0;
    std::lock_guard calls(calls_);
    if (removed_) return 0;
    const PORT_INFO& record = port_->Record();
    return record.QOutSize - std::min(record.QOutCount, record.QOutSize);
}

void PublishedPort::ApplySettings() {
    if (port_ == nullptr) return;
    commapi::DCB wanted;
    const auto changed = [&] {
        // Before the link is made: what the terminal will start with, so that the chip is
        // programmed before a program can find the link.
        tty::Termios2 settings = InitialTermios();
        if (terminal_ != nullptr && !terminal_->Settings(settings)) return false;
        wanted = DcbFromTermios(settings, applied_);
        wanted.XonLim = kXonLimit;
        wanted.XoffLim = kXoffLimit;
        return !(wanted == applied_);
    };
    if (!changed()) return;
    port_->WaitFor(kSettleMs, [&] { return port_->Removed(); });
    if (!changed()) return;
    PORT_INFO& record = port_->Record();
    {
        // The next emptying of the transmit queue is reported afresh.
        std::lock_guard calls(calls_);
        ULONG seen = 0;
        if (!removed_) port_->Functions().GetEventMask(&record, kTransmitQueueEmpty, &seen);
    }
    // The data written before the change goes out as it was meant to.
    port_->WaitFor(kDrainMs, [&] { return record.QOutCount == 0 || port_->Removed(); });
    std::lock_guard calls(calls_);
    if (removed_) return;
    ::DCB line = record.Dcb;
    commapi::ToPortDcb(wanted, &line);
    // Compared with what was asked for: the port driver may rewrite a rate it maps.
    if (port_->Functions().SetState(&record, &line, 0xFFFFFFFF)) {
        applied_ = wanted;
        return;
    }
    Log("the port refused the line settings (" + std::to_string(wanted.BaudRate) +
        " bit/s); it keeps " + std::to_string(applied_.BaudRate) + " bit/s");
}

void PublishedPort::FromProgram() {
    const std::size_t room = TransmitRoom();
    if (room == 0) return;
    std::vector<std::uint8_t> packet(std::min<std::size_t>(room, kQueueSize) + 1);
    const ssize_t got = ::read(terminal_->Master(), packet.data(), packet.size());
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {  // EIO: the last program closed the link and everything it wrote was read
        EndServing();
        return;
    }
    const std::uint8_t status = packet[0];
    if (status == TIOCPKT_DATA) {
        const auto count = static_cast<ULONG>(got - 1);
        ULONG written = 0;
        std::lock_guard calls(calls_);
        if (!removed_ && count != 0) {
            port_->Functions().Write(&port_->Record(), packet.data() + 1, count, &written);
        }
        return;
    }
    if (status & TIOCPKT_FLUSHREAD) {
        to_program_.clear();
        std::lock_guard calls(calls_);
        if (!removed_) port_->Functions().Purge(&port_->Record(), kPurgeReceive);
    }
    if (status & TIOCPKT_FLUSHWRITE) {
        std::lock_guard calls(calls_);
        if (!removed_) port_->Functions().Purge(&port_->Record(), kPurgeTransmit);
    }
    if (status & TIOCPKT_IOCTL) ApplySettings();
}

void PublishedPort::ToProgram() {
    for (;;) {
        if (to_program_.empty()) {
            std::lock_guard calls(calls_);
            PORT_INFO& record = port_->Record();
            if (removed_ || record.QInCount == 0) return;
            to_program_.resize(std::min<ULONG>(record.QInCount, kQueueSize));
            ULONG got = 0;
            port_->Functions().Read(&record, to_program_.data(),
                                    static_cast<ULONG>(to_program_.size()), &got);
            to_program_.resize(got);
            if (got == 0) return;
        }
        const ssize_t written =
            ::write(terminal_->Master(), to_program_.data(), to_program_.size());
        if (written <= 0) {
            // Full (the program reads slowly): POLLOUT brings us back. Anything else: the
            // program went away, and its end of the session shows on the next read.
            if (written < 0 && errno != EAGAIN && errno != EINTR) to_program_.clear();
            return;
        }
        to_program_.erase(to_program_.begin(), to_program_.begin() + written);
    }
}

void PublishedPort::DiscardInput() {
    if (port_ == nullptr) return;
    std::lock_guard calls(calls_);
    if (!removed_ && port_->Record().QInCount != 0) {
        port_->Functions().Purge(&port_->Record(), kPurgeReceive);
    }
}

void PublishedPort::ClearErrors() {
    std::lock_guard calls(calls_);
    if (removed_ || port_ == nullptr || port_->CommErrors() == 0) return;
    ULONG errors = 0;
    port_->Functions().ClearError(&port_->Record(), nullptr, &errors);
    std::string what;
    if (errors & 0x0001) what += " receive queue overflow;";
    if (errors & 0x0002) what += " overrun;";
    if (errors & 0x0004) what += " parity error;";
    if (errors & 0x0008) what += " framing error;";
    if (!what.empty()) Log("line errors:" + what.substr(0, what.size() - 1));
}

}  // namespace platform::ptyports
