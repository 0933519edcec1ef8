#pragma once
// CDiagnostics, the "Diagnostics" tab: internal and external loopback tests of the port
// chosen on the Configuration page, the driver's debug level, and the debug monitor.
#include <functional>

#include "usbqsc/pages/property_page.h"
#include "usbqsc/rules/loopback_test.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace usbqsc {

inline constexpr char kNotConnected[] = "USB to Serial Port Adapter \nDevice currently not connected!";

class CDiagnostics final : public PropertyPage {
    Q_OBJECT
public:
    // `set_busy` makes the rest of the main window refuse input while a test runs.
    CDiagnostics(UtilityState& state, UtilityServices& services,
                 std::function<void(bool busy)> set_busy, QWidget* parent = nullptr);

    // RunLoopbackTest: the test, its result in the test's result field.
    void RunLoopbackTest(LoopbackKind kind);

protected:
    void OnInitDialog() override;

private:
    void LoadDebugLevel();
    void SelectDebugLevel(int level);  // -1: none
    void OnDebugLevel(std::uint32_t level);
    void OnLogDebugEvents();
    // Runs `work` on a thread of its own with the page's controls disabled, serving the
    // window's events (painting above all) until it ends.
    void RunServingWindow(const std::function<void()>& work);

    std::function<void(bool)> set_busy_;
    QPushButton* internal_ = nullptr;
    QPushButton* external_ = nullptr;
    QLabel* internal_result_ = nullptr;
    QLabel* external_result_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* log_events_ = nullptr;
    QButtonGroup* levels_ = nullptr;
    bool registry_error_ = false;
};

}  // namespace usbqsc
