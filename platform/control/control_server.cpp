/*
 * Runs the control socket with one acceptor thread and one thread per connection. The acceptor
 * polls the listener, an eventfd used for wake-ups, and each watched connection for a hang-up,
 * which it passes on as Abandon. Serve checks the peer's credentials, opens a session through the
 * service, then reads and answers frames until the connection ends; it marks its entry done and
 * signals the eventfd so the acceptor joins its thread and closes its descriptor. mutex_ guards
 * the connection list and its flags, and each connection's own mutex guards its session pointer
 * against Abandon.
 */
#include "platform/control/control_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/control/framing.h"

namespace platform::control {
namespace {

void Signal(int fd) {
    const std::uint64_t one = 1;
    // Only a nonzero counter matters to the acceptor's poll, so the write's result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

[[noreturn]] void Fail(const std::string& what) {
    // Uses errno as the caller left it; the constructor sets ENAMETOOLONG itself where no call
    // failed.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

struct ControlServer::Connection {
    int fd = -1;
    PeerCredentials peer;
    std::mutex mutex;  // guards session against Abandon() from the acceptor
    ControlSession* session = nullptr;
    // Remembers an Abandon that came before the session existed; Serve applies it as soon as it
    // stores the session.
    bool abandoned = false;
    bool watched = true;  // the acceptor still looks for the client's hang-up
    // Set by Serve when it ends, under mutex_; the acceptor then joins the thread and closes fd.
    bool done = false;
    std::jthread thread;

    void Abandon() {
        std::lock_guard lock(mutex);
        abandoned = true;
        // Under the connection's mutex, so Serve cannot destroy the session during this call.
        if (session != nullptr) session->Abandon();
    }
};

ControlServer::ControlServer(std::filesystem::path path, gid_t group, ControlService& service,
                             std::function<void(const std::string&)> log)
    : path_(std::move(path)), group_(group), service_(service), log_(std::move(log)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path.
    if (path_.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        Fail("control socket " + path_.string());
    }
    std::strcpy(address.sun_path, path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) Fail("control socket");
    ::unlink(path_.c_str());
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path_.c_str(), 0660) != 0 ||
        (group_ != static_cast<gid_t>(-1) &&
         ::chown(path_.c_str(), static_cast<uid_t>(-1), group_) != 0) ||
        ::listen(listener_, 16) != 0) {
        // close may change errno, so the reason from the failed call is kept for Fail.
        const int error = errno;
        ::close(listener_);
        errno = error;
        Fail("control socket " + path_.string());
    }
    struct stat status {};
    // With group -1 the socket keeps the group it was created with; reading it back gives
    // PeerAllowed the actual group to check.
    if (::stat(path_.c_str(), &status) == 0) group_ = status.st_gid;
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    acceptor_ = std::jthread([this](std::stop_token stop) { Accept(stop); });
}

ControlServer::~ControlServer() {
    // The eventfd wakes the acceptor's poll so it sees the stop request.
    acceptor_.request_stop();
    Signal(wake_fd_);
    acceptor_.join();
    // Taken out under the lock and joined outside it, since each Serve takes mutex_ in its finish
    // step and would block on a held lock.
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (const auto& connection : connections) {
        // Abandon ends waits inside the session, and shutdown makes the blocking reads and writes
        // in Serve return.
        connection->Abandon();
        ::shutdown(connection->fd, SHUT_RDWR);
    }
    for (const auto& connection : connections) {
        // Joined before close, so the descriptor cannot be reused while its thread still uses it.
        connection->thread.join();
        ::close(connection->fd);
    }
    ::close(listener_);
    ::close(wake_fd_);
    ::unlink(path_.c_str());
}

void ControlServer::Log(const std::string& message) const {
    if (log_) log_("control: " + message);
}

void ControlServer::Accept(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // Rebuilt each round: slot 0 is the listener, slot 1 the eventfd, and slot i+2 the
        // connection watched[i].
        std::vector<pollfd> fds = {{listener_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        std::vector<std::shared_ptr<Connection>> watched;
        {
            std::lock_guard lock(mutex_);
            for (auto it = connections_.begin(); it != connections_.end();) {
                Connection& c = **it;
                // A done thread no longer takes mutex_, so joining it under the lock cannot stall.
                if (c.done) {
                    c.thread.join();
                    ::close(c.fd);
                    it = connections_.erase(it);
                    continue;
                }
                if (c.watched) {
                    // Only the hang-up is watched, since the connection's own thread reads its
                    // input.
                    fds.push_back({c.fd, POLLRDHUP, 0});
                    watched.push_back(*it);
                }
                ++it;
            }
        }
        // A failed poll, such as one broken by a signal, just starts the round again.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Draining the counter lets the next poll block again.
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if ((fds[i + 2].revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
            {
                std::lock_guard lock(mutex_);
                // Once seen, the hang-up is not watched again, as poll would report it every
                // round.
                watched[i]->watched = false;
            }
            watched[i]->Abandon();
        }
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // The thread is stored under the lock, so the reaping above never finds an entry without
        // its thread.
        std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        connection->thread = std::jthread([this, connection] { Serve(*connection); });
    }
}

void ControlServer::Serve(Connection& connection) {
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex_);
            connection.done = true;
        }
        Signal(wake_fd_);
    };
    PeerCredentials& peer = connection.peer;
    // Credentials are checked before any frame is read; a refused client gets no session and no
    // reply.
    if (!ReadPeerCredentials(connection.fd, peer) || !PeerAllowed(peer, ::geteuid(), group_)) {
        Log("connection of user " + std::to_string(peer.uid) + " refused: no rights");
        finish();
        return;
    }
    const std::string who = "client of user " + std::to_string(peer.uid) + " (process " +
                            std::to_string(peer.pid) + ")";
    std::unique_ptr<ControlSession> session = service_.Open(peer);
    {
        std::lock_guard lock(connection.mutex);
        connection.session = session.get();
        // An Abandon that came before the session existed is passed on now.
        if (connection.abandoned) session->Abandon();
    }
    std::vector<std::uint8_t> frame;
    for (;;) {
        std::size_t size = 0;
        const FrameResult read = ReadFrame(connection.fd, kMaxFrame, frame, &size);
        if (read == FrameResult::TooLarge) {
            Log(who + ": message of " + std::to_string(size) + " bytes is over the limit of " +
                std::to_string(kMaxFrame) + "; connection closed");
        }
        if (read != FrameResult::Ok) break;
        std::string why;
        const std::optional<Request> request = DecodeRequest(frame, &why);
        // DebugLine only goes from the host to a client, so a client sending it is treated like a
        // malformed message.
        if (!request || request->op == Op::DebugLine) {
            Log(who + ": " + (request ? "message the host does not take" : why) +
                "; connection closed");
            break;
        }
        Response response;
        // The server answers Hello itself; a version mismatch gets ok false and the connection
        // stays open for the client to close.
        if (request->op == Op::Hello) {
            response.op = Op::Hello;
            response.value = kProtocolVersion;
            response.ok = request->value == kProtocolVersion;
        } else {
            response = session->Handle(*request);
        }
        if (!WriteFrame(connection.fd, EncodeResponse(response))) break;
        // After a successful SubscribeDebug the connection only streams debug lines until the
        // session is abandoned or a write fails, then closes; no further requests are read.
        if (request->op != Op::SubscribeDebug || !response.ok) continue;
        Response line;
        line.op = Op::DebugLine;
        while (session->NextDebugLine(line.text)) {
            if (!WriteFrame(connection.fd, EncodeResponse(line))) break;
        }
        break;
    }
    {
        std::lock_guard lock(connection.mutex);
        // Cleared under the lock before the session is destroyed, so Abandon from another thread
        // cannot reach a freed session.
        connection.session = nullptr;
    }
    session.reset();
    finish();
}

}  // namespace platform::control
