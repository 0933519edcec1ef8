#pragma once
// Starting the driver's debug monitor program, detached: the utility does not wait for it.
#include <QString>

#include "usbqsc/pages/utility_state.h"

namespace usbqsc {

inline constexpr char kDebugMonitorProgram[] = "usbqsd-monitor";

// Starts `program` (looked for beside this program, then on PATH) without waiting; the
// reason when it cannot be started.
MonitorStarter MakeMonitorStarter(QString program = kDebugMonitorProgram);

}  // namespace usbqsc
