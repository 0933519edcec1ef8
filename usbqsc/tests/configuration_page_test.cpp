// The Configuration page on a registry file: the USB transfer values of the selected port.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "usbqsc/rules/registry_layout.h"
#include "usbqsc/testing/page_driver.h"

namespace usbqsc::testing {
namespace {

// COM3 is in key 0 and COM10 in key 1. The Configuration page is page 0 and loads when the dialog
// opens, without ShowTab.
class ConfigurationPageTest : public UtilityTest {
protected:
    void SetUp() override {
        AddPort(0, "COM3");
        AddPort(1, "COM10");
    }
    static QComboBox* List(QWidget* page, int id) { return Find<QComboBox>(page, id); }
    static QString Status(QWidget* page) { return Find<QLabel>(page, 1011)->text(); }
    static void Press(QWidget* page, int id) { Find<QPushButton>(page, id)->click(); }
};

TEST_F(ConfigurationPageTest, ShowsTheFirstPortsValuesAndWritesMissingOnesBack) {
    auto& store = file_.Store();
    store.SetValue(PortKey(1), "RegUsbTxPktSize", platform::registry::Value(std::uint32_t{1000}));
    store.SetValue(PortKey(1), "RegUsbReadMaxPolls", platform::registry::Value(std::uint32_t{0}));
    auto dialog = Open();
    QWidget* page = dialog->Page(0);
    // The list is sorted as text, so COM10 comes before COM3 and becomes both the first and the
    // selected port, read from key 1.
    EXPECT_EQ(Items(List(page, 1015)), (QStringList{"COM10", "COM3"})) << "a sorted list";
    EXPECT_EQ(dialog->State().FirstPortName, "COM10");
    EXPECT_EQ(dialog->State().SelectedPortName, "COM10");
    // A stored value that is not one of the list's items leaves the list with no selection (index
    // -1): 1000 bytes here, 0 polls below.
    EXPECT_EQ(List(page, 1016)->currentIndex(), -1) << "1000 is not in the list";
    EXPECT_EQ(List(page, 1010)->currentIndex(), -1) << "0 polls";
    EXPECT_EQ(List(page, 1017)->currentText(), "4096");
    // On load, missing values are written back with 4096 for packet sizes and 1 for polls. These
    // differ from the values Default writes further down.
    EXPECT_EQ(Dword(PortKey(1), "RegUsbRxPktSize"), 4096u);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbStatusMaxPolls"), 1u);
    // The receive list does not offer 32, although the transmit list does.
    EXPECT_EQ(List(page, 1017)->findText("32"), -1);
    EXPECT_EQ(Status(page), "");

    // Set without touching the lists writes what was read, 1000 included.
    Press(page, 1013);
    EXPECT_EQ(messages_.Take(), QStringList{"UBS Serial Port Settings are Saved"});
    // With the list left unselected, Set writes the value that was read, not a list item.
    EXPECT_EQ(Dword(PortKey(1), "RegUsbTxPktSize"), 1000u);

    // The list's text carries the value.
    Choose(List(page, 1016), "32");
    Choose(List(page, 1009), "7");
    Press(page, 1013);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbTxPktSize"), 32u);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbStatusMaxPolls"), 7u);
    EXPECT_FALSE(Has(PortKey(0), "RegUsbTxPktSize")) << "the other port is not touched";

    // Another port: its own values.
    Choose(List(page, 1015), "COM3");
    EXPECT_EQ(dialog->State().SelectedPortName, "COM3");
    EXPECT_EQ(List(page, 1016)->currentText(), "4096");
    // Selecting COM3 loads key 0, which also writes its missing values back.
    EXPECT_EQ(Dword(PortKey(0), "RegUsbReadMaxPolls"), 1u);
}

TEST_F(ConfigurationPageTest, DefaultWritesTheDriversDefaultsAndDiscardRereads) {
    auto dialog = Open();
    QWidget* page = dialog->Page(0);
    // Here Default writes the driver's defaults at once and confirms, unlike the Advanced page,
    // where Default only fills the controls.
    Press(page, 1012);
    EXPECT_EQ(messages_.Take(), QStringList{"UBS Serial Port Settings are Saved"});
    EXPECT_EQ(Dword(PortKey(1), "RegUsbStatusMaxPolls"), 1u);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbReadMaxPolls"), 10u);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbTxPktSize"), 512u);
    EXPECT_EQ(Dword(PortKey(1), "RegUsbRxPktSize"), 1024u);
    EXPECT_EQ(List(page, 1010)->currentText(), "10");
    Press(page, 1012);
    EXPECT_EQ(messages_.Take().size(), 1) << "Default confirms every time";

    Choose(List(page, 1017), "64");
    // Discard rereads the stored 1024, replacing the unsaved 64.
    Press(page, 1014);
    EXPECT_EQ(List(page, 1017)->currentText(), "1024");
    EXPECT_EQ(Dword(PortKey(1), "RegUsbRxPktSize"), 1024u);
}

TEST_F(ConfigurationPageTest, RegistryFailuresGoToTheStatusText) {
    // A registry that cannot be written: the missing values cannot be written back.
    WriteRefusingStore refusing(file_.Store());
    file_.Store().SetValue(PortKey(1), "RegUsbTxPktSize", platform::registry::Value(std::uint32_t{2048}));
    auto dialog = Open(&refusing);
    QWidget* page = dialog->Page(0);
    // The load could not write the missing values back, so the status text reports it, but the
    // stored 2048 is still shown.
    EXPECT_EQ(Status(page), kRegistryCorrupted);
    EXPECT_EQ(List(page, 1016)->currentText(), "2048");
    Press(page, 1013);
    // Set confirms even though every write was refused, and the stored 2048 is kept.
    EXPECT_EQ(messages_.Take(), QStringList{"UBS Serial Port Settings are Saved"});
    EXPECT_EQ(Dword(PortKey(1), "RegUsbTxPktSize"), 2048u) << "nothing lost";

    // A software key that cannot be opened: the driver's defaults are shown.
    file_.Store().DeleteKey(PortKey(1));
    // The status is cleared first, so the text checked next can only come from this reload.
    Find<QLabel>(page, 1011)->clear();
    Press(page, 1014);
    EXPECT_EQ(Status(page), kRegistryCorrupted);
    // When the key cannot be opened, the shown values are 512 and 10, the same as the ones Default
    // writes.
    EXPECT_EQ(List(page, 1016)->currentText(), "512");
    EXPECT_EQ(List(page, 1010)->currentText(), "10");
    EXPECT_FALSE(file_.Store().KeyExists(PortKey(1))) << "keys are never made";
}

TEST_F(ConfigurationPageTest, WithoutPortsNothingIsReadOrWritten) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable);
        RegistryFile empty;
        RegistryOnlyDriver driver(reachable);
        // Both cases end the same: a reachable driver with an empty registry, and a registry port
        // with no reachable driver.
        if (!reachable) {  // ports in the registry, but no driver to reach them
            empty.Store().SetValue(InstanceKeyPath(0), "PORTNAME", platform::registry::Value("COM3"));
        }
        CUtilityDialog dialog({empty.Store(), driver, {}});
        QWidget* page = dialog.Page(0);
        EXPECT_FALSE(dialog.State().PortsPresent);
        EXPECT_EQ(dialog.State().FirstPortName, "");
        EXPECT_EQ(List(page, 1015)->count(), 0);
        EXPECT_EQ(Status(page), kNoPorts);
        // Default, Set and Discard do nothing here: no message, and no change to the status or the
        // lists.
        for (int button : {1012, 1013, 1014}) Press(page, button);
        EXPECT_TRUE(messages_.Take().isEmpty());
        EXPECT_EQ(Status(page), kNoPorts);
        EXPECT_EQ(List(page, 1016)->currentIndex(), -1);
    }
}

}  // namespace
}  // namespace usbqsc::testing
