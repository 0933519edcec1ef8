#pragma once
// CUtilityDialog, the utility's main window: "High-Speed USB Serial Port Properties", a
// property sheet of four pages that carry their own buttons. Its pages share one
// UtilityState.
#include <QDialog>

#include "usbqsc/pages/utility_state.h"

class QTabWidget;

namespace usbqsc {

class CAdvancedPage;
class CConfiguration;
class CDiagnostics;
class CPortSettingPage;
class PropertyPage;

class CUtilityDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CUtilityDialog(UtilityServices services, QWidget* parent = nullptr);
    ~CUtilityDialog() override;

    QTabWidget* Sheet() const { return sheet_; }
    // Tab 0 to 3: Configuration, Diagnostics, Advanced Settings, Global Settings.
    PropertyPage* Page(int tab) const;
    const UtilityState& State() const { return state_; }

    // While busy (a loopback test runs) the window takes no input and cannot be closed.
    void SetBusy(bool busy);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();

    UtilityState state_;
    UtilityServices services_;
    QTabWidget* sheet_ = nullptr;
    CConfiguration* configuration_ = nullptr;
    CDiagnostics* diagnostics_ = nullptr;
    CAdvancedPage* advanced_ = nullptr;
    CPortSettingPage* port_setting_ = nullptr;
    bool busy_ = false;
};

}  // namespace usbqsc
