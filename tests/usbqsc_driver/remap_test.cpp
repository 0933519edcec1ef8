// MAP on the Global page with the driver: the driver takes the new name, the registry
// follows, the port's device is restarted and the utility ends.
#include <QComboBox>
#include <QPushButton>

#include "tests/usbqsc_driver/driver_fixture.h"
#include "usbqsc/rules/registry_layout.h"

namespace usbqsc::testing {
namespace {

using platform::registry::Value;

// The machine starts from a registry already prepared by NameFirstPortCom5, so the chip is plugged
// with the first port named COM5.
class RemapOnDriverTest : public ::testing::Test {
protected:
    // The first port was named COM5 before; the others get COM1 to COM3.
    static void NameFirstPortCom5(platform::registry::RegistryStore& store) {
        store.SetValue(InstanceKeyPath(0), "PORTNAME", Value("COM5"));
        store.SetValue(kSerialDeviceMap, "COM5", Value("COM5"));
        // The driver's DebugLevel is set too, because PortDeviceRemoved works only from the
        // kernel's debug lines.
        store.SetValue(kEnumeratorKey, "DebugLevel", Value(std::uint32_t{3}));
    }
    // Opens the utility on tab 3, picks the current and the new name and presses MAP. The debug
    // output is cleared just before the press, so PortDeviceRemoved sees only what the press
    // caused.
    void Map(const QString& current, const QString& new_name) {
        dialog_ = machine_.OpenUtility();
        dialog_->Sheet()->setCurrentIndex(3);
        QWidget* page = dialog_->Page(3);
        Choose(Find<QComboBox>(page, 1044), current);
        Choose(Find<QComboBox>(page, 1045), new_name);
        machine_.machine->Kernel().Debug().Clear();
        Find<QAbstractButton>(page, 1048)->click();
    }
    // The string starts empty, so a value that GetString does not fill reads as "".
    std::string Text(const std::string& key, const std::string& name) {
        std::string text;
        machine_.file.Store().GetString(key, name, &text);
        return text;
    }
    // True when the driver lets CreateFile open `name`; the port is closed again at once so later
    // opens are not refused.
    bool Opens(const char* name) {
        platform::commapi::CommApi& comm = *machine_.driver->Comm();
        auto port = comm.CreateFile(name);
        if (port == platform::commapi::INVALID_HANDLE_VALUE) return false;
        comm.CloseHandle(port);
        return true;
    }
    // Any one debug line containing "PDO: x" and ending with "IRP_MN: x2" counts.
    bool PortDeviceRemoved() {
        for (const std::string& line : machine_.machine->Kernel().Debug().Lines()) {
            if (line.find("PDO: x") != std::string::npos && line.ends_with("IRP_MN: x2")) return true;
        }
        return false;
    }

    UtilityOnDriver machine_{NameFirstPortCom5};
    MessageLog messages_;
    std::unique_ptr<CUtilityDialog> dialog_;
};

TEST_F(RemapOnDriverTest, MapRenamesThePortAndRestartsIt) {
    // COM5 opening before the remap shows the pre-plug registry took effect.
    ASSERT_TRUE(Opens("COM5"));
    Map("COM5", "COM7");
    EXPECT_TRUE(messages_.Take().isEmpty());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted) << "the utility ends";
    EXPECT_EQ(Text(kSerialDeviceMap, "COM7"), "COM7");
    platform::registry::Value gone;
    EXPECT_EQ(machine_.file.Store().GetValue(kSerialDeviceMap, "COM5", &gone),
              platform::registry::Status::NotFound);
    EXPECT_EQ(Text(InstanceKeyPath(0), "PORTNAME"), "COM7");
    EXPECT_EQ(Text(InstanceKeyPath(0), "FRIENDLYNAME"), "High-Speed USB Serial Port COM7");
    EXPECT_TRUE(PortDeviceRemoved()) << "the port's device was restarted";
    // After the restart the adapter's device instance is back in the Started state.
    EXPECT_EQ(machine_.machine->Pnp().FindDevice("VELQUIN\\QUAD_SERIAL_INTERFACE\\0000")->State(),
              platform::wdm::DeviceState::Started);
    EXPECT_TRUE(Opens("COM7"));
    EXPECT_FALSE(Opens("COM5"));
    EXPECT_TRUE(Opens("COM1")) << "the other ports are untouched";
}

TEST_F(RemapOnDriverTest, APortOpenElsewhereIsLeftAsItWas) {
    // Holding COM5 open makes the utility refuse the rename. The message is shown, the registry is
    // unchanged, there is no restart, and the holder's port is not removed.
    auto held = machine_.machine->Ports().Open("COM5");
    ASSERT_NE(held, nullptr);
    Map("COM5", "COM7");
    EXPECT_EQ(messages_.Take(),
              QStringList{"The COM5 is Already Opened or Unassigned, Check the Port !!!"});
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Text(InstanceKeyPath(0), "PORTNAME"), "COM5");
    EXPECT_EQ(Text(kSerialDeviceMap, "COM5"), "COM5");
    EXPECT_FALSE(PortDeviceRemoved());
    EXPECT_FALSE(held->Removed()) << "the other program keeps its port";
}

}  // namespace
}  // namespace usbqsc::testing
