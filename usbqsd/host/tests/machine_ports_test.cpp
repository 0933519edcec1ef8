// The machine's on-board UARTs enter the serial device map before the driver names its
// ports, so that the driver's first port does not take the number of ttyS0.
#include "usbqsd/host/machine_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/registry/registry_store.h"

namespace usbqsd::host {
namespace {

namespace fs = std::filesystem;
using platform::registry::Value;

constexpr char kMap[] = "HKLM\\Hardware\\DeviceMap\\SerialComm";

TEST(MachinePortsTest, OnBoardUartsReplaceTheEntriesOfAnEarlierRunAndTheDriversStay) {
    const fs::path root =
        fs::path(::testing::TempDir()) / ("machine_ports_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // ttyS0 and ttyS2 have a UART behind them, ttyS1 none; ttyUSB0 is no on-board port.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0"}) {
        fs::create_directories(root / "dev");
        std::ofstream(root / "dev" / name);
    }
    for (const char* name : {"ttyS0", "ttyS2"}) {
        fs::create_directories(root / "sys/class/tty" / name / "device");
        std::ofstream(root / "sys/class/tty" / name / "type") << "4";
    }
    auto store = platform::registry::RegistryStore::OpenInMemory();
    store->SetValue(kMap, "\\Device\\ttyS5", Value(std::string("COM6")));  // gone since
    store->SetValue(kMap, "COM2", Value(std::string("COM2")));             // the driver's

    ASSERT_TRUE(EnterMachinePorts(*store, platform::ports::PortDiscovery({.dev = root / "dev",
                                                                          .sys = root / "sys",
                                                                          .published = {},
                                                                          .port_map = {},
                                                                          .user_published = {}})));
    std::vector<std::pair<std::string, std::string>> map;
    for (const std::string& name : store->ValueNames(kMap)) {
        std::string data;
        store->GetString(kMap, name, &data);
        map.emplace_back(name, data);
    }
    std::ranges::sort(map);
    EXPECT_EQ(map,
              (std::vector<std::pair<std::string, std::string>>{
                  {"COM2", "COM2"}, {"\\Device\\ttyS0", "COM1"}, {"\\Device\\ttyS2", "COM3"}}));
    fs::remove_all(root);
}

}  // namespace
}  // namespace usbqsd::host
