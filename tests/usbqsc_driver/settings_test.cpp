// Settings written by the utility reach the chip's registers when the driver next opens
// the port.
#include <QComboBox>
#include <QPushButton>
#include <algorithm>

#include "tests/usbqsc_driver/driver_fixture.h"

namespace usbqsc::testing {
namespace {

using platform::usbsim::DeviceWrite;
using platform::usbsim::RegisterAccess;
using platform::usbsim::UartWrite;

// True when an access equal to `access` appears anywhere in the trace; order and other accesses
// are ignored.
bool Wrote(const std::vector<RegisterAccess>& trace, const RegisterAccess& access) {
    return std::find(trace.begin(), trace.end(), access) != trace.end();
}

TEST(SettingsOnDriverTest, AdvancedSettingsReachTheChipAtTheNextOpen) {
    UtilityOnDriver machine;
    MessageLog messages;
    // The utility never writes WriteDCR; without it the driver leaves these registers alone.
    machine.driver_store->SetValue(machine.SoftwareKeyOf("COM1"), "WriteDCR",
                                   platform::registry::Value(std::uint32_t{1}));
    auto dialog = machine.OpenUtility();
    dialog->Sheet()->setCurrentIndex(2);
    QWidget* page = dialog->Page(2);
    // The page starts on COM1, the port whose software key got WriteDCR, so the saved settings are
    // the ones the driver will apply.
    ASSERT_EQ(Find<QComboBox>(page, 1046)->currentText(), "COM1");
    Find<QAbstractButton>(page, 1018)->click();  // RTS Inactive
    Find<QAbstractButton>(page, 1053)->click();  // RS485/RS422
    Choose(Find<QComboBox>(page, 1069), "DTR High = Rx");
    Find<QAbstractButton>(page, 1048)->click();  // threshold on
    Choose(Find<QComboBox>(page, 1063), "0x134");
    Find<QAbstractButton>(page, 1013)->click();
    EXPECT_EQ(messages.Take(), QStringList{"USB Serial Port Settings are Saved"});

    // The trace is cleared after saving, so the checks below see only the accesses the next open
    // makes; the settings reach the chip when the driver opens the port.
    machine.chip->ClearTrace();
    platform::commapi::CommApi& comm = *machine.driver->Comm();
    auto port = comm.CreateFile("COM1");
    ASSERT_NE(port, platform::commapi::INVALID_HANDLE_VALUE);
    comm.CloseHandle(port);
    const auto trace = machine.chip->Trace();
    // Each expected write is looked for by value alone; neither their order nor any other writes
    // are checked.
    EXPECT_TRUE(Wrote(trace, DeviceWrite(0x04, 0x11))) << "DeviceControlReg0: Tx shutdown, RTS";
    EXPECT_TRUE(Wrote(trace, DeviceWrite(0x3F, 0x34))) << "THR1";
    EXPECT_TRUE(Wrote(trace, DeviceWrite(0x40, 0x81))) << "THR2 with the enable";
    EXPECT_TRUE(Wrote(trace, UartWrite(1, 7, 0x80))) << "RS485EN";
    dialog.reset();
    EXPECT_EQ(machine.Shutdown(), "");
}

}  // namespace
}  // namespace usbqsc::testing
