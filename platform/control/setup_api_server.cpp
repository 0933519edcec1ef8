/*
 * Answers the device installer's requests by calling a SetupApi and wrapping the result in a
 * response of the same operation. Callers must check ServesSetup first: every other operation is
 * handled as RestartDevice.
 */
#include "platform/control/setup_api_server.h"

namespace platform::control {

bool ServesSetup(Op op) {
    return op == Op::PresentDevices || op == Op::RestartDevice;
}

Response ServeSetup(setupapi::SetupApi& api, const Request& request) {
    Response response;
    response.op = request.op;
    if (request.op == Op::PresentDevices) {
        std::optional<std::vector<setupapi::DeviceInfo>> devices = api.PresentDevices(request.text);
        // The answer's ok flag mirrors whether the API gave a device set; on failure the list
        // stays empty.
        response.ok = devices.has_value();
        if (devices) response.devices = std::move(*devices);
    } else {
        response.ok = api.RestartDevice(request.text);
    }
    return response;
}

}  // namespace platform::control
