#pragma once
// CPortSettingPage, the "Global Settings" tab: the adapter-wide options (ping-pong values,
// GPIO pin, drive currents) and, below them, the COM port remapping.
#include <functional>

#include "usbqsc/pages/property_page.h"

class QCheckBox;
class QComboBox;

namespace usbqsc {

class RegistryKey;

class CPortSettingPage final : public PropertyPage {
    Q_OBJECT
public:
    // `end_program` ends the utility after a remapping.
    CPortSettingPage(UtilityState& state, UtilityServices& services,
                     std::function<void()> end_program, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    void OnSetActive() override;

private:
    void MakeControls();
    void ConnectControls();
    void BuildRemapLists();
    // The load; `with_control_reg` also reads ControlReg (not so for Discard).
    void Load(bool with_control_reg);
    // A value read with its default; a failed write-back is shown.
    std::uint32_t Read(RegistryKey& key, const char* name, std::uint32_t fallback);
    void Show(const GlobalSettings& settings);
    void OnDefault();
    void OnSet();
    void OnMap();

    std::function<void()> end_program_;
    std::string key_path_;
    QComboBox* ping_pong_low_ = nullptr;
    QComboBox* ping_pong_high_ = nullptr;
    QComboBox* gpio_current_ = nullptr;
    QComboBox* serial_current_ = nullptr;
    QCheckBox* gpio_enable_ = nullptr;
    QComboBox* gpio_mode_ = nullptr;
    QComboBox* current_com_ = nullptr;
    QComboBox* changed_com_ = nullptr;
};

}  // namespace usbqsc
