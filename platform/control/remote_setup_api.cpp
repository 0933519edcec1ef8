/*
 * Sends the device installer's two calls to the host over one shared connection. mutex_ lets only
 * one request and answer pass over client_ at a time, so callers on different threads do not
 * interleave frames. A missing answer and a failed one both give nullopt or false.
 */
#include "platform/control/remote_setup_api.h"

#include "platform/rundir/run_dir.h"

namespace platform::control {

RemoteSetupApi::RemoteSetupApi(std::filesystem::path socket)
    : client_(socket.empty() ? rundir::HostControlSocket() : std::move(socket)) {}

std::optional<std::vector<setupapi::DeviceInfo>> RemoteSetupApi::PresentDevices(
    std::string_view device_class) {
    Request request;
    request.op = Op::PresentDevices;
    request.text = std::string(device_class);
    std::lock_guard lock(mutex_);
    std::optional<Response> response = client_.Call(request);
    // The host's error code is not kept; a failure only shows as no device set.
    if (!response || !response->ok) return std::nullopt;
    return std::move(response->devices);
}

bool RemoteSetupApi::RestartDevice(std::string_view instance_path) {
    Request request;
    request.op = Op::RestartDevice;
    request.text = std::string(instance_path);
    std::lock_guard lock(mutex_);
    const std::optional<Response> response = client_.Call(request);
    return response && response->ok;
}

}  // namespace platform::control
