#pragma once
// CConfiguration, the "Configuration" tab: the USB transfer values of one port, and the
// choice of the port that the Diagnostics page tests. Registry failures go to the page's
// status text.
#include "usbqsc/pages/property_page.h"
#include "usbqsc/rules/configuration_values.h"

class QComboBox;
class QLabel;

namespace usbqsc {

class CConfiguration final : public PropertyPage {
    Q_OBJECT
public:
    CConfiguration(UtilityState& state, UtilityServices& services, QWidget* parent = nullptr);

    // The main window's start-up: the port scan and the selection of entry 0.
    void ListPorts();
    void OnSelectPort();
    // "Show": the selected port's values, read afresh, in the lists.
    void ShowValues();
    QComboBox* PortList() const { return ports_; }

protected:
    void OnInitDialog() override;

private:
    std::int32_t ReadValue(const char* name, std::int32_t missing);
    void WriteValue(const char* name, std::int32_t value);
    void OnDefault();
    void OnSet();
    void OnDiscard();
    // True with a port present; else the status text says there is none.
    bool CheckPorts();

    QComboBox* ports_ = nullptr;
    QComboBox* tx_size_ = nullptr;
    QComboBox* rx_size_ = nullptr;
    QComboBox* read_polls_ = nullptr;
    QComboBox* status_polls_ = nullptr;
    QLabel* status_ = nullptr;
    TransferValues values_;
    bool registry_error_ = false;
    std::string key_path_;
};

}  // namespace usbqsc
