#pragma once
// Serves the communications API requests of one control connection on a CommApi. The
// handles it gives out are numbers valid on that connection only; what the connection
// leaves open is closed with the server.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/commapi/comm_api.h"
#include "platform/control/messages.h"

namespace platform::control {

class CommApiServer {
public:
    struct Hooks {
        // Before a port is opened (its name without "\\.\"): false refuses the open with
        // ERROR_ACCESS_DENIED.
        std::function<bool(const std::string& port)> acquire;
        // After the port was closed, or its open failed.
        std::function<void(const std::string& port)> release;
    };

    CommApiServer(commapi::CommApi& api, Hooks hooks);
    ~CommApiServer();
    CommApiServer(const CommApiServer&) = delete;
    CommApiServer& operator=(const CommApiServer&) = delete;

    // The operations it answers (CreateFile to DeviceIoControl).
    static bool Serves(Op op);
    Response Serve(const Request& request);

private:
    struct OpenPort {
        commapi::HANDLE handle;
        std::string name;
    };

    commapi::CommApi& api_;
    const Hooks hooks_;
    std::map<std::uint32_t, OpenPort> open_;
    std::uint32_t next_handle_ = 1;
};

}  // namespace platform::control
