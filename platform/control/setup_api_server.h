#pragma once
// Serves the device installer's requests of a control connection on a SetupApi.
#include "platform/control/messages.h"
#include "platform/setupapi/setup_api.h"

namespace platform::control {

// PresentDevices and RestartDevice.
bool ServesSetup(Op op);
Response ServeSetup(setupapi::SetupApi& api, const Request& request);

}  // namespace platform::control
