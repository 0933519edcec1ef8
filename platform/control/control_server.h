#pragma once
// The driver host's control socket: a Unix stream socket, mode 0660, that takes one
// connection per client and one request at a time per connection, answered by a session
// the serving program makes for the connection. Only the host's own user, root and members
// of the socket's group get in (the peer's credentials are checked as it connects). A
// malformed, unknown or oversized message closes its connection, with the reason logged,
// before anything is done for it. When a client hangs up while its request is still being
// served, its session is told at once so that waits end.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/control/messages.h"
#include "platform/control/peer_access.h"

namespace platform::control {

class ControlSession {
public:
    virtual ~ControlSession() = default;
    // Answers a request (Hello is the server's).
    virtual Response Handle(const Request& request) = 0;
    // After a successful SubscribeDebug: waits for the next line of debug output; false
    // once the session was abandoned.
    virtual bool NextDebugLine(std::string& line) = 0;
    // From another thread, at once: the client hung up or the server stops. Calls under way
    // end soon, and NextDebugLine returns false.
    virtual void Abandon() = 0;
};

class ControlService {
public:
    virtual ~ControlService() = default;
    virtual std::unique_ptr<ControlSession> Open(const PeerCredentials& peer) = 0;
};

class ControlServer {
public:
    // Listens on `path` (a socket left there is replaced) with group `group` (-1: the
    // default). Throws std::runtime_error with the reason.
    ControlServer(std::filesystem::path path, gid_t group, ControlService& service,
                  std::function<void(const std::string&)> log);
    // Stops taking connections, ends the open ones and removes the socket.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

private:
    struct Connection;

    void Accept(std::stop_token stop);
    void Serve(Connection& connection);
    void Log(const std::string& message) const;

    const std::filesystem::path path_;
    gid_t group_;
    ControlService& service_;
    const std::function<void(const std::string&)> log_;
    int listener_ = -1;
    int wake_fd_ = -1;
    std::mutex mutex_;
    std::list<std::shared_ptr<Connection>> connections_;
    std::jthread acceptor_;
};

}  // namespace platform::control
