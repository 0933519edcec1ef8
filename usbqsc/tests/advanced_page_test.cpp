// The Advanced Settings page on a registry file: load, the control rules, Default, Set and
// Discard, with the bits it shares with the Global page.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "usbqsc/testing/page_driver.h"

namespace usbqsc::testing {
namespace {

using platform::registry::Value;

// COM3 and COM4 are in instance keys 0 and 1. The Advanced page is tab 2, and it reads the port
// selected in list 1046.
class AdvancedPageTest : public UtilityTest {
protected:
    void SetUp() override {
        AddPort(0, "COM3");
        AddPort(1, "COM4");
    }
    void Store(int port, const char* name, std::uint32_t value) {
        file_.Store().SetValue(PortKey(port), name, Value(value));
    }
    // The dialog is opened on the registry file and tab 2 is shown, which makes the page load its
    // values.
    QWidget* Show() {
        dialog_ = Open();
        return ShowTab(*dialog_, 2);
    }
    template <typename Control = QCheckBox>
    Control* Get(int id) { return Find<Control>(dialog_->Page(2), id); }
    QComboBox* List(int id) { return Get<QComboBox>(id); }
    void Press(int id) { Get<QAbstractButton>(id)->click(); }

    std::unique_ptr<CUtilityDialog> dialog_;
};

TEST_F(AdvancedPageTest, LoadShowsTheStoredOptionsAndWritesMissingValuesBack) {
    Store(0, "RS485EN", 0xC0);
    Store(0, "IrDA", 1);
    Store(0, "THR1", 0x34);
    Store(0, "THR2", 0x81);
    Store(0, "DLM", 3);
    Store(0, "DeviceControlReg1", 0x95);
    Show();
    EXPECT_EQ(Items(List(1046)), (QStringList{"COM3", "COM4"}));
    // RS485EN (0xC0) and IrDA (1) are both stored, and the RS485 radio 1053 wins. When the page is
    // saved, IrDA is written back as 0.
    EXPECT_TRUE(Get<QRadioButton>(1053)->isChecked());
    EXPECT_FALSE(Get<QRadioButton>(1052)->isChecked());
    EXPECT_TRUE(List(1069)->isEnabled());
    EXPECT_EQ(List(1069)->currentText(), "DTR Low  = Rx");
    EXPECT_FALSE(Get(1040)->isEnabled()) << "no flow control in RS485 mode";
    EXPECT_TRUE(Get(1048)->isChecked());
    // The threshold takes its low byte from THR1 and its ninth bit from bit 0 of THR2; bit 7 of
    // THR2 checks box 1048. THR1 0x34 with THR2 0x81 gives 0x100 + 0x34 = 0x134, with the box
    // checked.
    EXPECT_EQ(List(1063)->currentText(), "0x134");
    EXPECT_TRUE(Get(1058)->isChecked());
    EXPECT_EQ(List(1059)->currentText(), "DLL");
    EXPECT_EQ(List(1060)->currentText(), "0x03");
    EXPECT_FALSE(Get(1027)->isChecked());
    for (int id : {1028, 1029, 1030, 1031, 1032}) {
        EXPECT_FALSE(Get(id)->isChecked() || Get(id)->isEnabled()) << id;
    }
    EXPECT_EQ(List(1042)->currentText(), "1.8432 MHz");
    // CLK_SEL_REG was missing, so 0 is written back and 1.8432 MHz is shown. RxSAMP is written
    // back as 7 and shown as "0x7".
    EXPECT_EQ(Dword(PortKey(0), "CLK_SEL_REG"), 0u) << "written back";
    EXPECT_EQ(Dword(PortKey(0), "RxSAMP"), 7u);
    EXPECT_EQ(List(1055)->currentText(), "0x7");
    EXPECT_FALSE(Has(PortKey(0), "RegEnableHwFlowControl")) << "the flags are not written back";
    EXPECT_FALSE(Get(1061)->isChecked());
    EXPECT_TRUE(messages_.Take().isEmpty());

    // Set with nothing changed shows no confirmation.
    Press(1013);  // Set without a change
    EXPECT_TRUE(messages_.Take().isEmpty());

    // A change: every value is written, IrDA cleared, the unread flags stay missing.
    Choose(List(1042), "PLL OutPut");
    Press(1013);
    // Choosing the PLL clock is a change, so Set writes every value and confirms. CLK_SEL_REG
    // becomes 4.
    EXPECT_EQ(messages_.Take(), QStringList{"USB Serial Port Settings are Saved"});
    EXPECT_EQ(Dword(PortKey(0), "CLK_SEL_REG"), 4u);
    EXPECT_EQ(Dword(PortKey(0), "IrDA"), 0u);
    EXPECT_EQ(Dword(PortKey(0), "RS485EN"), 0xC0u);
    EXPECT_EQ(Dword(PortKey(0), "DeviceControlReg1"), 0x95u);
    // DeviceControlReg2 was missing. Only its top three bits are saved: 0x24 & 0xE0 = 0x20.
    EXPECT_EQ(Dword(PortKey(0), "DeviceControlReg2"), 0x24u & 0xE0u);
    EXPECT_EQ(Dword(PortKey(0), "THR2"), 0x81u);
    EXPECT_FALSE(Has(PortKey(0), "RegEnableHwFlowControl"));
    EXPECT_FALSE(Has(PortKey(0), "MaskBaudsLowToHigh"));
}

TEST_F(AdvancedPageTest, ControlRulesOfLineModeHighBaudDivisorAndThreshold) {
    Store(0, "RegEnableHwFlowControl", 0);
    Store(0, "MaskBaudsLowToHigh", 0);
    Show();
    EXPECT_TRUE(Get<QRadioButton>(1052)->isChecked());
    // High baud in RS232 mode also checks flow control 1040, and unchecking high baud clears 1040
    // again.
    Press(1061);  // high baud in RS232 mode: flow control on too
    EXPECT_TRUE(Get(1040)->isChecked());
    Press(1061);
    EXPECT_FALSE(Get(1040)->isChecked());
    Press(1053);  // RS485
    EXPECT_FALSE(Get(1040)->isEnabled());
    Press(1061);
    EXPECT_TRUE(Get(1061)->isChecked());
    EXPECT_FALSE(Get(1040)->isChecked());
    // IrDA unchecks and disables high baud, and disables list 1069.
    Press(1051);  // IrDA clears both
    EXPECT_FALSE(Get(1061)->isChecked() || Get(1061)->isEnabled());
    EXPECT_FALSE(List(1069)->isEnabled());

    Press(1058);
    Choose(List(1059), "0x0C");
    Press(1048);
    Choose(List(1063), "0x1FF");
    Press(1013);
    messages_.Take();
    EXPECT_EQ(Dword(PortKey(0), "IrDA"), 1u);
    EXPECT_EQ(Dword(PortKey(0), "RS485EN"), 0u);
    EXPECT_EQ(Dword(PortKey(0), "DLL"), 12u);
    // Choosing 0x1FF splits into THR1 = 0xFF and THR2 = 0x80 (box on) | 0x01 (ninth bit) = 0x81.
    // Choosing 0x0C in the divisor list stores DLL 12.
    EXPECT_EQ(Dword(PortKey(0), "THR1"), 0xFFu);
    EXPECT_EQ(Dword(PortKey(0), "THR2"), 0x81u);
    // Both flags were stored before the load, so they were read and are now written, unlike in the
    // previous test where they were missing.
    EXPECT_EQ(Dword(PortKey(0), "RegEnableHwFlowControl"), 0u);
    EXPECT_EQ(Dword(PortKey(0), "MaskBaudsLowToHigh"), 0u);

    Press(1058);  // unchecked again: both divisor bytes 0
    Press(1048);  // threshold off keeps its value
    Press(1013);
    EXPECT_EQ(Dword(PortKey(0), "DLL"), 0u);
    // With the threshold box off, bit 7 of THR2 goes but the ninth bit stays: 0x81 becomes 0x01.
    // Unchecking the divisor box writes DLL 0.
    EXPECT_EQ(Dword(PortKey(0), "THR2"), 0x01u);
}

TEST_F(AdvancedPageTest, DefaultFillsTheControlsOnlyAndDiscardRestores) {
    Store(0, "DeviceControlReg0", 0x0A);  // GPIO bits of the Global page
    Show();
    Press(1012);
    EXPECT_TRUE(Get(1019)->isChecked()) << "Tx Shutdown";
    EXPECT_TRUE(Get(1027)->isChecked());
    EXPECT_TRUE(Get(1029)->isChecked() && Get(1029)->isEnabled()) << "Wake On RING";
    EXPECT_FALSE(Get(1028)->isChecked());
    EXPECT_EQ(List(1063)->currentText(), "0x100");
    EXPECT_FALSE(List(1063)->isEnabled());
    EXPECT_EQ(List(1055)->currentText(), "0x7");
    // Default changes only the controls; the registry still holds 0x0A until Set.
    EXPECT_EQ(Dword(PortKey(0), "DeviceControlReg0"), 0x0Au) << "nothing written yet";
    Press(1013);
    messages_.Take();
    // Bits 1 and 3 (0x0A) belong to the Global page and are kept. The Advanced defaults add bit 0,
    // giving 0x0B.
    EXPECT_EQ(Dword(PortKey(0), "DeviceControlReg0"), 0x0Bu) << "the GPIO bits survive";

    Press(1025);
    EXPECT_TRUE(Get(1025)->isChecked());
    // Discard reloads from the registry, which drops the unsaved check on 1025.
    Press(1014);
    EXPECT_FALSE(Get(1025)->isChecked());
}

TEST_F(AdvancedPageTest, EachPortKeepsItsOwnSharedBits) {
    Store(0, "DeviceControlReg0", 0x0A);
    Store(1, "DeviceControlReg0", 0xE4);
    Show();
    Choose(List(1046), "COM4");
    Press(1018);  // RTS Inactive
    Press(1013);
    messages_.Take();
    // On COM4, 0xE4 with RTS Inactive checked becomes 0xF4 (bit 4 added). COM3's 0x0A is
    // untouched, so each port's key is read and written on its own.
    EXPECT_EQ(Dword(PortKey(1), "DeviceControlReg0"), 0xF4u);
    EXPECT_EQ(Dword(PortKey(0), "DeviceControlReg0"), 0x0Au);
}

TEST_F(AdvancedPageTest, FailedWritesAreEachShownAndLoseNothing) {
    // Every Advanced value is stored first, so the load has nothing missing to write back and the
    // refusing store causes no message until Set.
    for (const auto& value : kAdvancedValues) Store(0, value.name, value.fallback);
    Store(0, "ICG", 0x40);
    WriteRefusingStore refusing(file_.Store());
    dialog_ = Open(&refusing);
    ShowTab(*dialog_, 2);
    EXPECT_EQ(messages_.Take().size(), 0) << "nothing was missing";
    Press(1019);
    Press(1013);
    const QStringList shown = messages_.Take();
    ASSERT_EQ(shown.size(), 14);  // 13 values (no flags: unread) and the confirmation
    EXPECT_EQ(shown.count(kRegistryCorrupted), 13);
    // The refused write leaves ICG at its stored 0x40.
    EXPECT_EQ(Dword(PortKey(0), "ICG"), 0x40u);
}

}  // namespace
}  // namespace usbqsc::testing
