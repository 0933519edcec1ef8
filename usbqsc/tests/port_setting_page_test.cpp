// The Global Settings page on a registry file: the adapter-wide options in the first port's
// key and on the enumerator key, and the remapping lists and checks.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "usbqsc/rules/registry_layout.h"
#include "usbqsc/testing/page_driver.h"

namespace usbqsc::testing {
namespace {

using platform::registry::Value;

// The Global page, tab 3, works on COM10's key (key 2) and on the enumerator key, which is created
// here because keys are never made.
class PortSettingPageTest : public UtilityTest {
protected:
    void SetUp() override {
        AddPort(0, "COM5");
        AddPort(1, "COM6");
        AddPort(2, "COM10");  // first in the sorted list: the Global page's port
        file_.Store().CreateKey(kEnumeratorKey);
    }
    QWidget* Show() {
        dialog_ = Open();
        return ShowTab(*dialog_, 3);
    }
    template <typename Control = QComboBox>
    Control* Get(int id) { return Find<Control>(dialog_->Page(3), id); }
    void Press(int id) { Get<QAbstractButton>(id)->click(); }

    std::unique_ptr<CUtilityDialog> dialog_;
};

TEST_F(PortSettingPageTest, LoadDecodesTheFirstPortsBitsAndSetRebuildsOnlyThem) {
    file_.Store().SetValue(PortKey(2), "DeviceControlReg0", Value(std::uint32_t{0x0B}));
    file_.Store().SetValue(PortKey(2), "DeviceControlReg1", Value(std::uint32_t{0x85}));
    file_.Store().SetValue(kEnumeratorKey, "ClockStartReg", Value(std::uint32_t{0x1A5}));
    Show();
    // DeviceControlReg0 0x0B checks GPIO box 1033 and enables list 1037, which shows OUTPUT.
    EXPECT_TRUE(Get<QCheckBox>(1033)->isChecked());
    EXPECT_TRUE(Get(1037)->isEnabled());
    EXPECT_EQ(Get(1037)->currentText(), "OUTPUT");
    EXPECT_EQ(Get(1023)->currentText(), "8 ma");
    EXPECT_EQ(Get(1024)->currentText(), "8 ma");
    // ClockStartReg 0x1A5 is shown by its low byte, 0xA5, and Set writes back just that 0xA5.
    EXPECT_EQ(Get(1020)->currentText(), "0xA5") << "the low byte";
    EXPECT_EQ(Get(1022)->currentText(), "0x10");
    EXPECT_EQ(Get(1020)->count(), 256);
    EXPECT_EQ(Get(1022)->count(), 128);
    EXPECT_EQ(Dword(kEnumeratorKey, "ClockMultiReg"), 16u) << "written back";
    EXPECT_EQ(Dword(PortKey(2), "ControlReg"), 0u) << "created by the load";
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg2"), 36u) << "by the cache refresh";

    // Choosing 12 ma for 1024 sets bit 3 of DeviceControlReg1: 0x85 becomes 0x8D.
    // DeviceControlReg0 stays 0x0B.
    Choose(Get(1024), "12 ma");
    Press(1013);
    EXPECT_EQ(messages_.Take(), QStringList{"USB Serial Port Settings are Saved"});
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg0"), 0x0Bu);
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg1"), 0x8Du);
    EXPECT_EQ(Dword(kEnumeratorKey, "ClockStartReg"), 0xA5u);
    EXPECT_FALSE(Has(PortKey(0), "DeviceControlReg0")) << "only the first port's key";

    // GPIO checked off again: bits 1 and 3 go.
    Press(1033);
    EXPECT_FALSE(Get(1037)->isEnabled());
    Press(1013);
    messages_.Take();
    // With GPIO off, bits 1 and 3 leave 0x0B, giving 0x01.
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg0"), 0x01u);
}

TEST_F(PortSettingPageTest, DefaultOnDefaultValuesWritesNothing) {
    file_.Store().SetValue(PortKey(2), "DeviceControlReg1", Value(std::uint32_t{0x85}));
    file_.Store().SetValue(PortKey(2), "DeviceControlReg0", Value(std::uint32_t{0x05}));
    Show();
    EXPECT_FALSE(Get<QCheckBox>(1033)->isChecked());
    EXPECT_EQ(Get(1037)->currentText(), "INPUT");
    Press(1012);
    Press(1013);
    // Default on values that are already the defaults, then Set, produces no confirmation and no
    // write.
    EXPECT_TRUE(messages_.Take().isEmpty());
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg0"), 0x05u);

    Press(1033);  // GPIO on, INPUT: bit 2 is cleared
    Press(1013);
    EXPECT_EQ(messages_.Take().size(), 1);
    // Turning GPIO on with INPUT changes 0x05 to 0x03: bit 1 is set and bit 2 is cleared.
    EXPECT_EQ(Dword(PortKey(2), "DeviceControlReg0"), 0x03u);
    Choose(Get(1022), "0x7F");
    Press(1014);  // Discard
    EXPECT_EQ(Get(1022)->currentText(), "0x10");
}

TEST_F(PortSettingPageTest, RemapListsAndTheirChecks) {
    file_.Store().SetValue(kSerialDeviceMap, "COM1", Value("COM1"));
    file_.Store().SetValue(kSerialDeviceMap, "COM2", Value("COM2"));
    file_.Store().SetValue(kSerialDeviceMap, "COM5", Value("COM5"));
    Show();
    // The source list is Default followed by the adapter's ports in instance-key order, so COM10
    // comes last here, although it is first in the sorted lists.
    EXPECT_EQ(Items(Get(1044)), (QStringList{"Default", "COM5", "COM6", "COM10"}))
        << "in instance-key order";
    const QStringList offered = Items(Get(1045));
    // In the target list, index n is COMn. Names in the serial device map are marked "(In Use)",
    // while the adapter's own COM5, COM6 and COM10 show "Default", even COM5 although it is in the
    // map.
    EXPECT_EQ(offered.mid(0, 8), (QStringList{"Default", "COM1 (In Use)", "COM2 (In Use)", "COM3",
                                              "COM4", "Default", "Default", "COM7"}));
    EXPECT_EQ(offered[10], "Default") << "COM10";
    EXPECT_EQ(Get(1044)->currentIndex(), 0);

    // Map is refused while either list is still on a Default entry.
    Press(1048);
    EXPECT_EQ(messages_.Take(), QStringList{" Select COM Port !!!"});
    Choose(Get(1044), "COM5");
    Press(1048);
    EXPECT_EQ(messages_.Take(), QStringList{" Select COM Port !!!"});
    Choose(Get(1045), 5);  // the adapter's own COM5, shown as "Default"
    Press(1048);
    EXPECT_EQ(messages_.Take(), QStringList{" Select COM Port !!!"});
    Get(1045)->addItem("COM5");  // a same name cannot be offered; test the check all the same
    Choose(Get(1045), Get(1045)->count() - 1);
    Press(1048);
    EXPECT_EQ(messages_.Take(), QStringList{" Current and New Port Names are Same !!!"});
    // Clear puts both lists back to index 0 without closing the dialog.
    Press(1049);
    EXPECT_EQ(Get(1044)->currentIndex(), 0);
    EXPECT_EQ(Get(1045)->currentIndex(), 0);
    EXPECT_EQ(dialog_->result(), 0) << "still running";
}

TEST_F(PortSettingPageTest, MapOfAPortThatCannotBeOpenedChangesNothingAndEnds) {
    Show();
    Choose(Get(1044), "COM6");
    Choose(Get(1045), "COM2");
    // RegistryOnlyDriver gives no comm access, so COM6 cannot be opened. The rename stops before
    // any write, and the dialog is accepted.
    Press(1048);
    EXPECT_EQ(messages_.Take(),
              QStringList{"The COM6 is Already Opened or Unassigned, Check the Port !!!"});
    std::string name;
    file_.Store().GetString(InstanceKeyPath(1), "PORTNAME", &name);
    EXPECT_EQ(name, "COM6");
    EXPECT_FALSE(Has(kSerialDeviceMap, "COM2"));
    EXPECT_EQ(dialog_->result(), QDialog::Accepted) << "the program ended";
}

}  // namespace
}  // namespace usbqsc::testing
