#pragma once
// TfrmConfig, the settings dialog: the 1-Wire adapter and its port, the temperature
// correction of type-0 loggers, what goes into the headers of the printed table and the
// charts, and two behaviour flags. Every change is applied at once, to LoggerState and to
// ZMT2.ini (section "Config"); an adapter or port change asks the worker to reopen its
// adapter session (RecheckAdapter), a correction asks it to write the correction into the
// logger (WriteCorrectionRequest). There is no Cancel.
//
// The dialog stays on top without blocking other windows. It keeps its position in the
// section "FormConfig" of ZMT2.ini, says Closed() when it closes and then deletes itself.
#include <QWidget>
#include <vector>

#include "platform/ports/port_discovery.h"
#include "platform/profile/profile_file.h"
#include "zmt2/app/config_choices.h"
#include "zmt2/app/port_list.h"
#include "zmt2/logger/logger_state.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace zmt2 {

class TfrmConfig final : public QWidget {
    Q_OBJECT

public:
    // Places the dialog and shows the settings; the caller shows it. `ports`: where the
    // machine's serial and parallel ports are found.
    TfrmConfig(LoggerState& state, platform::profile::ProfileFile ini,
               platform::ports::PortDiscovery ports, QWidget* parent = nullptr);

    // The port numbers behind the port list's items, in ascending order.
    const std::vector<int>& PortTable() const { return port_table_; }

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void FitToFont();
    void FormCreate();
    void ShowCorrection();
    // The port list for an adapter of serial or parallel ports: the ports found, the
    // current port number selected; with the current number not among them the first port
    // becomes the current one (in memory only); without ports the list is disabled.
    void FillPortList(const std::vector<PortChoice>& choices);
    std::vector<PortChoice> PortChoices(AdapterPorts kind) const;
    // The USB adapter's port list: "USB" alone, disabled; the port number becomes 1.
    void ShowUsbPort();

    void cbAdapterChange(int item);
    void cbPortChange(int item);
    void cbCorrectionChange(int item);
    void btnOKClick();

    LoggerState& state_;
    const platform::profile::ProfileFile ini_;
    const platform::ports::PortDiscovery ports_;
    std::vector<int> port_table_;
    int adapter_item_ = -1;  // the adapter in use, -1 when the stored type is unknown

    QComboBox* cbAdapter = nullptr;
    QComboBox* cbPort = nullptr;
    QComboBox* cbCorrection = nullptr;
    QCheckBox* CheckBoxComment1 = nullptr;
    QCheckBox* CheckBoxComment2 = nullptr;
    QCheckBox* CheckBoxDate = nullptr;
    QCheckBox* CheckBoxTime = nullptr;
    QCheckBox* CheckBoxAskNeed = nullptr;
    QCheckBox* CheckBoxClockStop = nullptr;
    QPushButton* btnOK = nullptr;
};

}  // namespace zmt2
