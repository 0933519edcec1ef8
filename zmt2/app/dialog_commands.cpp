/*
 * Sets the main form's two dialog commands. Each command creates a new dialog parented to the
 * form, reading the profile file at state.IniPath, connects the dialog's Closed signal to the
 * form's matching enable slot, and shows the dialog without waiting.
 */
#include "zmt2/app/dialog_commands.h"

#include "zmt2/app/config_form.h"
#include "zmt2/calibration/calibr_form.h"

namespace zmt2 {

void WireDialogCommands(TfrmGauge& form, LoggerState& state, platform::ports::PortRoots ports) {
    // ports is captured by value, so the command keeps its own copy after this function returns.
    // form and state are captured by reference and must outlive both commands.
    form.Commands().OpenSettings = [&form, &state, ports] {
        auto* dialog = new TfrmConfig(state, platform::profile::ProfileFile(state.IniPath),
                                      platform::ports::PortDiscovery(ports), &form);
        QObject::connect(dialog, &TfrmConfig::Closed, &form, &TfrmGauge::EnableSettingsCommands);
        dialog->show();
    };
    form.Commands().OpenCalibration = [&form, &state] {
        auto* dialog = new TfrmCalibr(state, platform::profile::ProfileFile(state.IniPath), &form);
        QObject::connect(dialog, &TfrmCalibr::Closed, &form, &TfrmGauge::EnableCalibrationCommand);
        dialog->show();
    };
}

}  // namespace zmt2
