#pragma once
// CAdvancedPage, the "Advanced Settings" tab: the per-port chip options of one port. The
// controls change the edited copy; Set writes every value when anything changed, Discard
// reloads, Default puts the factory values into the controls.
#include "usbqsc/pages/property_page.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;

namespace usbqsc {

class CAdvancedPage final : public PropertyPage {
    Q_OBJECT
public:
    CAdvancedPage(UtilityState& state, UtilityServices& services, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void MakeControls();
    void ConnectControls();
    // The load; `look_up` finds the selected port's key first (not so for Discard).
    void Load(bool look_up);
    std::int32_t ReadFlag(const char* name);
    void Show(const AdvancedSettings& settings);
    void ShowLineMode(std::uint8_t mode);
    void ShowWakeup(const AdvancedSettings& settings);
    void OnLineMode(int mode);
    void OnHighBaud();
    void OnDefault();
    void OnSet();
    // Opens the key, writes, closes; a failure is shown.
    void Write(const char* name, std::uint32_t value);

    AdvancedSettings& Edited() { return state_.AdvancedEdited; }

    std::string key_path_;
    std::string port_name_;
    QComboBox* ports_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QComboBox* dtr_ = nullptr;
    QCheckBox* rts_inactive_ = nullptr;
    QCheckBox* tx_shutdown_ = nullptr;
    QCheckBox* rx_disable_ = nullptr;
    QComboBox* rx_sampling_ = nullptr;
    QComboBox* gap_ = nullptr;
    QCheckBox* hw_flow_ = nullptr;
    QCheckBox* high_baud_ = nullptr;
    QComboBox* clock_ = nullptr;
    QCheckBox* divisor_enable_ = nullptr;
    QComboBox* dll_ = nullptr;
    QComboBox* dlm_ = nullptr;
    QCheckBox* wakeup_ = nullptr;
    std::array<QCheckBox*, 5> wake_{};  // CTS, DCD, RING, DSR, RxD
    QCheckBox* threshold_enable_ = nullptr;
    QComboBox* threshold_ = nullptr;
};

}  // namespace usbqsc
