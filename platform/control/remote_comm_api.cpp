#include "platform/control/remote_comm_api.h"

#include <algorithm>
#include <cstring>

#include "platform/control/control_client.h"
#include "platform/rundir/run_dir.h"

namespace platform::control {

using namespace commapi;

struct RemoteFile : CommFile {
    explicit RemoteFile(const std::filesystem::path& socket) : client(socket) {}
    ControlClient client;
    std::uint32_t handle = 0;  // the host's number for the port
};

RemoteCommApi::RemoteCommApi(std::filesystem::path socket)
    : socket_(socket.empty() ? rundir::HostControlSocket()
                             : std::move(socket)) {}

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

bool RemoteCommApi::Call(HANDLE file, Request& request, Response& response) {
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
    if (!answer) return Fail(ERROR_DEVICE_REMOVED);
    response = std::move(*answer);
    std::lock_guard lock(mutex_);
    last_error_ = response.error;
    return response.ok;
}

HANDLE RemoteCommApi::CreateFile(std::string_view name) {
    auto remote = std::make_unique<RemoteFile>(socket_);
    Request request;
    request.op = Op::CreateFile;
    request.text = std::string(name);
    const std::optional<Response> answer = remote->client.Call(request);
    if (!answer) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(mutex_);
    last_error_ = answer->error;
    if (!answer->ok) return INVALID_HANDLE_VALUE;
    remote->handle = answer->handle;
    CommFile* handle = remote.get();
    files_.emplace(handle, std::move(remote));
    return handle;
}

bool RemoteCommApi::CloseHandle(HANDLE file) {
    Request request;
    request.op = Op::CloseHandle;
    Response response;
    const bool ok = Call(file, request, response);
    std::unique_ptr<RemoteFile> closed;
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(file);
        if (it == files_.end()) return false;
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
    if (count > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Request request;
    request.op = Op::ReadFile;
    request.value = count;
    Response response;
    const bool ok = Call(file, request, response);
    const std::size_t got = std::min<std::size_t>(response.data.size(), count);
    if (got != 0) std::memcpy(buffer, response.data.data(), got);
    *read = static_cast<DWORD>(got);
    return ok;
}

bool RemoteCommApi::WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) {
    *written = 0;
    if (count > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Request request;
    request.op = Op::WriteFile;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    request.data.assign(bytes, bytes + count);
    Response response;
    const bool ok = Call(file, request, response);
    *written = std::min(response.value, count);
    return ok;
}

bool RemoteCommApi::FlushFileBuffers(HANDLE file) {
    Request request;
    request.op = Op::FlushFileBuffers;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::GetCommState(HANDLE file, DCB* dcb) {
    Request request;
    request.op = Op::GetCommState;
    Response response;
    if (!Call(file, request, response)) return false;
    *dcb = response.dcb;
    return true;
}

bool RemoteCommApi::SetCommState(HANDLE file, const DCB& dcb) {
    Request request;
    request.op = Op::SetCommState;
    request.dcb = dcb;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) {
    Request request;
    request.op = Op::SetupComm;
    request.value = in_queue;
    request.value2 = out_queue;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
    Request request;
    request.op = Op::GetCommTimeouts;
    Response response;
    if (!Call(file, request, response)) return false;
    *timeouts = response.timeouts;
    return true;
}

bool RemoteCommApi::SetCommTimeouts(HANDLE file, const COMMTIMEOUTS& timeouts) {
    Request request;
    request.op = Op::SetCommTimeouts;
    request.timeouts = timeouts;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::PurgeComm(HANDLE file, DWORD flags) {
    Request request;
    request.op = Op::PurgeComm;
    request.value = flags;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::EscapeCommFunction(HANDLE file, DWORD function) {
    Request request;
    request.op = Op::EscapeCommFunction;
    request.value = function;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::TransmitCommChar(HANDLE file, char character) {
    Request request;
    request.op = Op::TransmitCommChar;
    request.value = static_cast<std::uint8_t>(character);
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::GetCommModemStatus(HANDLE file, DWORD* status) {
    Request request;
    request.op = Op::GetCommModemStatus;
    Response response;
    if (!Call(file, request, response)) return false;
    *status = response.value;
    return true;
}

bool RemoteCommApi::GetCommProperties(HANDLE file, COMMPROP* properties) {
    Request request;
    request.op = Op::GetCommProperties;
    Response response;
    if (!Call(file, request, response)) return false;
    *properties = response.properties;
    return true;
}

bool RemoteCommApi::ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status) {
    Request request;
    request.op = Op::ClearCommError;
    Response response;
    if (!Call(file, request, response)) return false;
    if (errors != nullptr) *errors = response.value;
    if (status != nullptr) *status = response.status;
    return true;
}

bool RemoteCommApi::SetCommMask(HANDLE file, DWORD mask) {
    Request request;
    request.op = Op::SetCommMask;
    request.value = mask;
    Response response;
    return Call(file, request, response);
}

bool RemoteCommApi::GetCommMask(HANDLE file, DWORD* mask) {
    Request request;
    request.op = Op::GetCommMask;
    Response response;
    if (!Call(file, request, response)) return false;
    *mask = response.value;
    return true;
}

bool RemoteCommApi::WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms) {
    *events = 0;
    Request request;
    request.op = Op::WaitCommEvent;
    request.value = timeout_ms;
    Response response;
    const bool ok = Call(file, request, response);
    *events = response.value;
    return ok;
}

bool RemoteCommApi::DeviceIoControl(HANDLE file, DWORD code, const void* input, DWORD input_size,
                                    void* output, DWORD output_size, DWORD* returned) {
    if (returned != nullptr) *returned = 0;
    if (input_size > kMaxData || output_size > kMaxData) return Fail(ERROR_INVALID_PARAMETER);
    Request request;
    request.op = Op::DeviceIoControl;
    request.value = code;
    if (input != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(input);
        request.data.assign(bytes, bytes + input_size);
    }
    request.value2 = output == nullptr ? 0 : output_size;
    Response response;
    const bool ok = Call(file, request, response);
    if (output != nullptr && !response.data.empty()) {
        std::memcpy(output, response.data.data(),
                    std::min<std::size_t>(response.data.size(), output_size));
    }
    if (returned != nullptr) *returned = response.value;
    return ok;
}

}  // namespace platform::control
