#include "platform/ports/port_discovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace platform::ports {
namespace {

namespace fs = std::filesystem;

// A fake machine: /dev, /sys and the driver's published ports under a temporary folder.
class PortDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(roots_.dev);
        fs::create_directories(roots_.sys);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Touch(const fs::path& file, const std::string& text = "") {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // /dev/ttySn; `uart_type` nullopt: no hardware behind it; 0: the kernel found no UART.
    void AddTtyS(int index, std::optional<int> uart_type) {
        const std::string name = "ttyS" + std::to_string(index);
        Touch(roots_.dev / name);
        if (!uart_type) return;
        fs::create_directories(roots_.sys / "class/tty" / name / "device");
        Touch(roots_.sys / "class/tty" / name / "type", std::to_string(*uart_type));
    }
    // A USB serial device with its by-id link (empty `id`: none).
    void AddUsb(const std::string& name, const std::string& id) {
        Touch(roots_.dev / name);
        if (id.empty()) return;
        fs::create_directories(roots_.dev / "serial/by-id");
        fs::create_symlink("../../" + name, roots_.dev / "serial/by-id" / id);
    }
    void Unplug(const std::string& name, const std::string& id) {
        fs::remove(roots_.dev / name);
        if (!id.empty()) fs::remove(roots_.dev / "serial/by-id" / id);
    }
    void Publish(int number, const fs::path& device, const fs::path& run_dir = {}) {
        const fs::path dir = run_dir.empty() ? roots_.published : run_dir;
        fs::create_directories(dir);
        fs::create_symlink(device, dir / ("COM" + std::to_string(number)));
    }

    std::vector<std::pair<int, fs::path>> Listed() const {
        std::vector<std::pair<int, fs::path>> listed;
        for (const PortEntry& port : PortDiscovery(roots_).ComPorts()) {
            listed.emplace_back(port.number, port.device);
        }
        return listed;
    }

    // Test cases may run at the same time in processes of their own.
    const fs::path root_ =
        fs::path(::testing::TempDir()) / ("ports_fake_machine_" + std::to_string(::getpid()));
    const PortRoots roots_{root_ / "dev", root_ / "sys", root_ / "run/usbqsd",
                           root_ / "state/com_ports", root_ / "user/usbqsd"};
};

TEST_F(PortDiscoveryTest, ListsRealPortsOfEveryKindInNumberOrder) {
    AddTtyS(0, 4);             // COM1
    AddTtyS(1, std::nullopt);  // a node without hardware
    AddTtyS(2, 0);             // hardware the kernel could not identify as a UART
    AddTtyS(9, 4);             // COM10
    Touch(root_ / "pts/7");
    Touch(root_ / "pts/8");
    Touch(root_ / "pts/9");
    Publish(3, root_ / "pts/7");  // the driver's COM3
    Publish(12, root_ / "pts/gone");
    Publish(3, root_ / "pts/8", roots_.user_published);  // a user's host: COM3 is taken
    Publish(5, root_ / "pts/9", roots_.user_published);
    AddUsb("ttyUSB0", "usb-FTDI_FT232R_A1B2-if00-port0");
    AddUsb("ttyACM0", "");
    Touch(roots_.dev / "ttyUSBx");
    Touch(roots_.dev / "parport2");
    Touch(roots_.dev / "parport0");

    const std::vector<PortEntry> ports = PortDiscovery(roots_).ComPorts();
    const std::vector<PortEntry> expected = {
        {1, roots_.dev / "ttyS0", PortKind::Uart},
        // USB devices take the lowest free numbers, in the order of their identities.
        {2, roots_.dev / "ttyACM0", PortKind::UsbModem},
        {3, root_ / "pts/7", PortKind::PublishedPort},
        {4, roots_.dev / "ttyUSB0", PortKind::UsbSerial},
        {5, root_ / "pts/9", PortKind::PublishedPort},
        {10, roots_.dev / "ttyS9", PortKind::Uart},
    };
    EXPECT_EQ(ports, expected);
    EXPECT_EQ(PortName(ports.back()), "COM10");
    EXPECT_EQ(PortDiscovery(roots_).ComDevice(3), root_ / "pts/7");
    EXPECT_EQ(PortDiscovery(roots_).ComDevice(2), roots_.dev / "ttyACM0");

    const std::vector<PortEntry> lpt = PortDiscovery(roots_).LptPorts();
    ASSERT_EQ(lpt.size(), 2u);
    EXPECT_EQ(PortName(lpt[0]), "LPT1");
    EXPECT_EQ(lpt[1].device, roots_.dev / "parport2");
}

TEST_F(PortDiscoveryTest, AUsbAdapterKeepsItsNumberWhereverAndWheneverItIsPlugged) {
    const std::string adapter = "usb-Prolific_PL2303_X9-if00-port0";
    const std::string other = "usb-FTDI_FT232R_Z1-if00-port0";
    AddUsb("ttyUSB0", adapter);
    ASSERT_EQ(Listed(), (std::vector<std::pair<int, fs::path>>{{1, roots_.dev / "ttyUSB0"}}));

    // Unplugged: its number stays reserved for it, another adapter gets the next one.
    Unplug("ttyUSB0", adapter);
    EXPECT_EQ(PortDiscovery(roots_).ComDevice(1), std::nullopt);  // a stored port now gone
    AddUsb("ttyUSB0", other);
    EXPECT_EQ(Listed(), (std::vector<std::pair<int, fs::path>>{{2, roots_.dev / "ttyUSB0"}}));

    // Back under another kernel name: its own number again.
    AddUsb("ttyUSB1", adapter);
    EXPECT_EQ(Listed(), (std::vector<std::pair<int, fs::path>>{{1, roots_.dev / "ttyUSB1"},
                                                               {2, roots_.dev / "ttyUSB0"}}));

    // A UART that appears on COM1 takes the number; the adapter moves to a free one, and
    // keeps that one from then on.
    AddTtyS(0, 4);
    const std::vector<std::pair<int, fs::path>> moved = {
        {1, roots_.dev / "ttyS0"}, {2, roots_.dev / "ttyUSB0"}, {3, roots_.dev / "ttyUSB1"}};
    EXPECT_EQ(Listed(), moved);
    EXPECT_EQ(Listed(), moved);
}

TEST_F(PortDiscoveryTest, WithoutAPortMapFileNumbersFollowTheDevicesOrder) {
    PortRoots roots = roots_;
    roots.port_map.clear();
    AddUsb("ttyUSB3", "usb-B");
    AddUsb("ttyUSB1", "usb-A");
    const std::vector<PortEntry> ports = PortDiscovery(roots).ComPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, roots_.dev / "ttyUSB1");
    EXPECT_EQ(ports[1].number, 2);
    EXPECT_FALSE(fs::exists(roots_.port_map));
}

TEST_F(PortDiscoveryTest, ManyPortsComeSortedForTheDialogToCut) {
    for (int index = 24; index >= 0; --index) AddTtyS(index, 4);
    const std::vector<PortEntry> ports = PortDiscovery(roots_).ComPorts();
    ASSERT_EQ(ports.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(ports[i].number, i + 1);
}

TEST_F(PortDiscoveryTest, AMachineWithoutPortsListsNone) {
    fs::remove_all(root_);
    const PortDiscovery discovery(roots_);
    EXPECT_TRUE(discovery.ComPorts().empty());
    EXPECT_TRUE(discovery.LptPorts().empty());
    EXPECT_EQ(discovery.ComDevice(1), std::nullopt);
}

}  // namespace
}  // namespace platform::ports
