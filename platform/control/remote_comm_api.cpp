/*
 * Gives other processes the communications API by sending each call over the control socket. Every
 * handle handed out is the address of a RemoteFile that owns its own ControlClient and the host's
 * number for the port. Each call looks the handle up in files_ under mutex_, stamps the host's
 * number into the request and sends it on that file's connection, keeping the answer's error code
 * for GetLastError. mutex_ guards only files_ and last_error_; the socket exchange runs outside
 * it, so calls on different handles do not wait on one another. CreateFile adds the entry and
 * CloseHandle removes it.
 */
#include "platform/control/remote_comm_api.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/control/control_client.h"
#include "platform/rundir/run_dir.h"

namespace platform::control {

using namespace commapi;

namespace {

// Fills only the operation and its numbers; Call sets `handle` from the port later.
Request Ask(Op op, std::uint32_t value = 0, std::uint32_t value2 = 0) {
    Request request;
    request.op = op;
    request.value = value;
    request.value2 = value2;
    return request;
}

}  // namespace

// Deriving from CommFile lets the object's own address serve as the HANDLE.
struct RemoteFile : CommFile {
    explicit RemoteFile(const std::filesystem::path& socket) : client(socket) {}
    ControlClient client;
    std::uint32_t handle = 0;  // the host's number for the port
};

// An empty path falls back to the host's default control socket.
RemoteCommApi::RemoteCommApi(std::filesystem::path socket)
    : socket_(socket.empty() ? rundir::HostControlSocket() : std::move(socket)) {}

RemoteCommApi::~RemoteCommApi() = default;

DWORD RemoteCommApi::GetLastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

bool RemoteCommApi::Fail(DWORD error) {
    std::lock_guard lock(mutex_);
    last_error_ = error;
    return false;
}

// The lock is dropped before the exchange; `remote` stays valid only because one handle is used
// from one thread at a time, so no CloseHandle can free it meanwhile.
bool RemoteCommApi::Call(HANDLE file, Request request, Response& response) {
    RemoteFile* remote = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(file);
        if (it != files_.end()) remote = it->second.get();
    }
    if (remote == nullptr) return Fail(ERROR_INVALID_HANDLE);
    request.handle = remote->handle;
    std::optional<Response> answer;
    // The port's connection only: a new one would not know the port.
    if (remote->client.Connected()) answer = remote->client.Call(request);
    // Here `response` is left as the caller made it, so a broken connection reads as zero value
    // and no data.
    if (!answer) return Fail(ERROR_DEVICE_REMOVED);
    response = std::move(*answer);
    // The host's error code is kept even on success, where it is 0, so GetLastError reflects the
    // last answer.
    std::lock_guard lock(mutex_);
    last_error_ = response.error;
    return response.ok;
}

bool RemoteCommApi::Call(HANDLE file, Request request) {
    Response response;
    return Call(file, std::move(request), response);
}

HANDLE RemoteCommApi::CreateFile(std::string_view name) {
    // Each port gets its own connection; the CreateFile request goes out on it, and it is kept
    // only if the host opens the port.
    auto remote = std::make_unique<RemoteFile>(socket_);
    Request request = Ask(Op::CreateFile);
    request.text = std::string(name);
    const std::optional<Response> answer = remote->client.Call(request);
    if (!answer) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(mutex_);
    last_error_ = answer->error;
    // On refusal `remote` is dropped here, which ends the new connection.
    if (!answer->ok) return INVALID_HANDLE_VALUE;
    remote->handle = answer->handle;
    // files_ owns the object; its address is the handle given back.
    CommFile* handle = remote.get();
    files_.emplace(handle, std::move(remote));
    return handle;
}

bool RemoteCommApi::CloseHandle(HANDLE file) {
    // The host is told first, while the entry still exists, since Call finds the port through
    // files_.
    const bool ok = Call(file, Ask(Op::CloseHandle));
    std::unique_ptr<RemoteFile> closed;
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(file);
        // An unknown handle: Call has already set ERROR_INVALID_HANDLE.
        if (it == files_.end()) return false;
        // `closed` is destroyed at the end of the function, outside the lock, ending the port's
        // connection.
        closed = std::move(it->second);
        files_.erase(it);
    }
    // The handle is gone even when the host was: its connection ends here.
    if (!ok && GetLastError() == ERROR_DEVICE_REMOVED) {
        std::lock_guard lock(mutex_);
        last_error_ = ERROR_SUCCESS;
        return true;
    }
    return ok;
}

bool RemoteCommApi::ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read) {
    *read = 0;
    // The host's limit for one buffer; asking for more fails before anything is sent.
    if (count > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Response response;
    const bool ok = Call(file, Ask(Op::ReadFile, count), response);
    // Copies no more than the caller's buffer holds, even from a failed answer that carries bytes.
    const std::size_t got = std::min<std::size_t>(response.data.size(), count);
    if (got != 0) std::memcpy(buffer, response.data.data(), got);
    *read = static_cast<DWORD>(got);
    return ok;
}

bool RemoteCommApi::WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) {
    *written = 0;
    if (count > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Request request = Ask(Op::WriteFile);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    request.data.assign(bytes, bytes + count);
    Response response;
    const bool ok = Call(file, std::move(request), response);
    *written = std::min(response.value, count);
    return ok;
}

bool RemoteCommApi::FlushFileBuffers(HANDLE file) {
    return Call(file, Ask(Op::FlushFileBuffers));
}

bool RemoteCommApi::GetCommState(HANDLE file, DCB* dcb) {
    Response response;
    if (!Call(file, Ask(Op::GetCommState), response)) return false;
    *dcb = response.dcb;
    return true;
}

bool RemoteCommApi::SetCommState(HANDLE file, const DCB& dcb) {
    Request request = Ask(Op::SetCommState);
    request.dcb = dcb;
    return Call(file, std::move(request));
}

bool RemoteCommApi::SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) {
    return Call(file, Ask(Op::SetupComm, in_queue, out_queue));
}

bool RemoteCommApi::GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
    Response response;
    if (!Call(file, Ask(Op::GetCommTimeouts), response)) return false;
    *timeouts = response.timeouts;
    return true;
}

bool RemoteCommApi::SetCommTimeouts(HANDLE file, const COMMTIMEOUTS& timeouts) {
    Request request = Ask(Op::SetCommTimeouts);
    request.timeouts = timeouts;
    return Call(file, std::move(request));
}

bool RemoteCommApi::PurgeComm(HANDLE file, DWORD flags) {
    return Call(file, Ask(Op::PurgeComm, flags));
}

bool RemoteCommApi::EscapeCommFunction(HANDLE file, DWORD function) {
    return Call(file, Ask(Op::EscapeCommFunction, function));
}

bool RemoteCommApi::TransmitCommChar(HANDLE file, char character) {
    // The cast to uint8_t first keeps a negative char from sign-extending: 0x93 is sent as 147,
    // not 4294967187.
    return Call(file, Ask(Op::TransmitCommChar, static_cast<std::uint8_t>(character)));
}

bool RemoteCommApi::GetCommModemStatus(HANDLE file, DWORD* status) {
    Response response;
    if (!Call(file, Ask(Op::GetCommModemStatus), response)) return false;
    *status = response.value;
    return true;
}

bool RemoteCommApi::GetCommProperties(HANDLE file, COMMPROP* properties) {
    Response response;
    if (!Call(file, Ask(Op::GetCommProperties), response)) return false;
    *properties = response.properties;
    return true;
}

bool RemoteCommApi::ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status) {
    Response response;
    if (!Call(file, Ask(Op::ClearCommError), response)) return false;
    // Either output may be null, and then is left out.
    if (errors != nullptr) *errors = response.value;
    if (status != nullptr) *status = response.status;
    return true;
}

bool RemoteCommApi::SetCommMask(HANDLE file, DWORD mask) {
    return Call(file, Ask(Op::SetCommMask, mask));
}

bool RemoteCommApi::GetCommMask(HANDLE file, DWORD* mask) {
    Response response;
    if (!Call(file, Ask(Op::GetCommMask), response)) return false;
    *mask = response.value;
    return true;
}

bool RemoteCommApi::WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms) {
    *events = 0;
    Response response;
    // The time-out travels as the request's value; `events` is set from the answer even when the
    // call fails.
    const bool ok = Call(file, Ask(Op::WaitCommEvent, timeout_ms), response);
    *events = response.value;
    return ok;
}

bool RemoteCommApi::DeviceIoControl(HANDLE file, DWORD code, const void* input, DWORD input_size,
                                    void* output, DWORD output_size, DWORD* returned) {
    if (returned != nullptr) *returned = 0;
    // Both buffers are checked against kMaxData before anything is sent.
    if (input_size > kMaxData || output_size > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Request request = Ask(Op::DeviceIoControl, code);
    if (input != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(input);
        request.data.assign(bytes, bytes + input_size);
    }
    // An output size of 0 tells the host there is no output buffer, whatever size was passed with
    // a null pointer.
    request.value2 = output == nullptr ? 0 : output_size;
    Response response;
    const bool ok = Call(file, std::move(request), response);
    // At most output_size bytes are copied; `returned` is taken from the host's value as it
    // stands.
    if (output != nullptr && !response.data.empty()) {
        std::memcpy(output, response.data.data(),
                    std::min<std::size_t>(response.data.size(), output_size));
    }
    if (returned != nullptr) *returned = response.value;
    return ok;
}

}  // namespace platform::control
