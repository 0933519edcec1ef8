// The utility and the driver's program as separate processes: what the utility's rules
// do with the ports of a running usbqsd, through the connection the program makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "usbqsc/devices/driver_connection.h"
#include "usbqsc/rules/adapter_ports.h"
#include "usbqsc/rules/loopback_test.h"
#include "usbqsc/rules/port_rename.h"
#include "usbqsd/host/tests/host_fixture.h"

namespace {

using testing::Contains;
using namespace usbqsd::host::testkit;

class UtilityOnHostTest : public HostFixture {};

TEST_F(UtilityOnHostTest, WithoutARunningHostNoDriverIsReachable) {
    const auto driver = usbqsc::ConnectToDriver(Socket());
    EXPECT_FALSE(driver->Reachable());
    EXPECT_EQ(driver->Comm(), nullptr);
    EXPECT_EQ(driver->Setup(), nullptr);
}

TEST_F(UtilityOnHostTest, TheRulesTestAndRenameAPortOfTheRunningHost) {
    ChildProcess& host = StartHost({"--simulate", "quad:loopback"});
    ASSERT_TRUE(LinksAppear({"COM1", "COM2", "COM3", "COM4"})) << host.Err();
    const auto driver = usbqsc::ConnectToDriver(Socket());
    ASSERT_TRUE(driver->Reachable());
    ASSERT_NE(driver->Comm(), nullptr);
    ASSERT_NE(driver->Setup(), nullptr);

    std::string error;
    const auto store = platform::registry::RegistryStore::Open(Registry().string(), &error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_THAT(usbqsc::ScanAdapterPorts(*store), Contains("COM1"));

    std::vector<std::string> steps;
    const auto note = [&](const char* text) { steps.push_back(text); };
    usbqsc::LoopbackTest external(*driver->Comm(), usbqsc::LoopbackKind::External);
    ASSERT_TRUE(external.Open("COM1")) << driver->Comm()->GetLastError();
    EXPECT_TRUE(external.Run(note)) << "the loopback plug on the first UART";
    usbqsc::LoopbackTest internal(*driver->Comm(), usbqsc::LoopbackKind::Internal);
    ASSERT_TRUE(internal.Open("COM2")) << driver->Comm()->GetLastError();
    EXPECT_TRUE(internal.Run(note)) << "the UART's own loopback on an open line";
    EXPECT_THAT(steps, Contains("Comparison same, Test passed!"));

    // The rename goes to the driver on the open port, the restart through the host's plug
    // and play manager; the host then publishes the port under its new name.
    ASSERT_EQ(usbqsc::RenameComPort(driver->Comm(), *store, "COM4", "COM9"),
              usbqsc::RenameOutcome::Renamed);
    const std::string instance = usbqsc::FindPortInstanceKey(*store, "COM9");
    ASSERT_FALSE(instance.empty());
    EXPECT_TRUE(usbqsc::RestartAdapterDevice(driver->Setup(), usbqsc::InstancePathOfKey(instance)));
    EXPECT_TRUE(WaitUntil(kLong, [&] {
        return std::filesystem::exists(Link("COM9")) && !std::filesystem::exists(Link("COM4"));
    })) << host.Err();
    EXPECT_EQ(StopHost(), 0) << host.Err();
}

}  // namespace
