#pragma once
// The main window's settings and calibration commands: each opens its dialog without
// waiting and gets its command back when the dialog closes.
#include "platform/ports/port_discovery.h"
#include "zmt2/app/gauge_form.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Wires OpenSettings and OpenCalibration of `form`. `ports`: where the settings dialog
// looks for the machine's serial and parallel ports.
void WireDialogCommands(TfrmGauge& form, LoggerState& state, platform::ports::PortRoots ports = {});

}  // namespace zmt2
