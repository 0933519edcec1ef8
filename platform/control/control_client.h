#pragma once
// A connection to the driver host's control socket: one request at a time, answered in
// turn. It connects at the first call and again at the first call after the connection
// broke (what the host kept for the old connection, such as open ports, is gone then).
#include <filesystem>
#include <optional>
#include <string>

#include "platform/control/messages.h"

namespace platform::control {

class ControlClient {
public:
    explicit ControlClient(std::filesystem::path socket);
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Connects when not connected (and checks the host speaks this protocol); false when
    // the host cannot be reached, refuses or speaks another protocol.
    bool Connect();
    bool Connected() const { return fd_ >= 0; }
    // Sends `request` and waits for its response; nothing when the connection failed or
    // the answer was malformed (the connection is closed then).
    std::optional<Response> Call(const Request& request);
    // After a successful SubscribeDebug: waits for the next line; false when the
    // connection ended.
    bool NextDebugLine(std::string& line);
    void Close();

private:
    std::optional<Response> Receive(Op expected);

    const std::filesystem::path socket_;
    int fd_ = -1;
};

}  // namespace platform::control
