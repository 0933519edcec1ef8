/*
 * Client end of the control socket. Connect opens a Unix stream socket and exchanges Hello frames
 * carrying kProtocolVersion; Call writes one framed request and Receive takes the single reply,
 * which must name the same operation. Any failure closes the socket, so the next Call connects
 * afresh.
 */
#include "platform/control/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/control/framing.h"

namespace platform::control {

ControlClient::ControlClient(std::filesystem::path socket) : socket_(std::move(socket)) {}

ControlClient::~ControlClient() {
    Close();
}

void ControlClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ControlClient::Connect() {
    if (fd_ >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path.
    if (socket_.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, socket_.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    Request hello;
    hello.op = Op::Hello;
    hello.value = kProtocolVersion;
    if (!WriteFrame(fd_, EncodeRequest(hello))) {
        Close();
        return false;
    }
    const std::optional<Response> answer = Receive(Op::Hello);
    // A reply with ok false means the host speaks another protocol version.
    if (!answer || !answer->ok) {
        Close();
        return false;
    }
    return true;
}

std::optional<Response> ControlClient::Receive(Op expected) {
    std::vector<std::uint8_t> frame;
    std::string why;
    std::optional<Response> response;
    if (ReadFrame(fd_, kMaxFrame, frame) == FrameResult::Ok) response = DecodeResponse(frame, &why);
    // A reply for another operation means the stream is out of step, so the connection is dropped.
    if (!response || response->op != expected) {
        Close();
        return std::nullopt;
    }
    return response;
}

std::optional<Response> ControlClient::Call(const Request& request) {
    if (!Connect()) return std::nullopt;
    if (!WriteFrame(fd_, EncodeRequest(request))) {
        Close();
        return std::nullopt;
    }
    return Receive(request.op);
}

bool ControlClient::NextDebugLine(std::string& line) {
    // No reconnecting here: a new connection would carry no subscription.
    if (fd_ < 0) return false;
    const std::optional<Response> response = Receive(Op::DebugLine);
    if (!response) return false;
    line = response->text;
    return true;
}

}  // namespace platform::control
