/*
 * Tests the hardware adapter library against a temporary device directory that holds only a ttyS2
 * file, so COM3 exists but no adapter answers on it. For each adapter type and port, the test
 * opens and sets up a session and checks the library code returned. Every line call on such a
 * session must then fail, and after EndSession the handle answers kSetupInvalidSession.
 */
#include "platform/onewire/hardware/hardware_adapter_library.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/onewire/hardware/serial_device_path.h"

namespace platform::onewire {
namespace {

class HardwareAdapterLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(device_dir);
        // SerialDevicePath numbers COM ports from 1 and ttyS devices from 0, so ttyS2 is COM3.
        std::ofstream(device_dir / "ttyS2").put('\n');  // COM3 exists
    }
    void TearDown() override { std::filesystem::remove_all(device_dir); }

    // Using the current test's name gives each test its own directory, so tests do not share
    // device files.
    const std::filesystem::path device_dir =
        std::filesystem::path(::testing::TempDir()) /
        ("onewire_dev_" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    HardwareAdapterLibrary library{device_dir};
};

TEST(SerialDevicePath, ComPortNumbersNameTheOnBoardSerialDevices) {
    // COM1 is ttyS0 and COM30 is ttyS29 under the given directory. Port 0 has no device and gives
    // an empty path.
    EXPECT_EQ(SerialDevicePath(1), std::filesystem::path("/dev/ttyS0"));
    EXPECT_EQ(SerialDevicePath(30, "/tmp/devs"), std::filesystem::path("/tmp/devs/ttyS29"));
    EXPECT_TRUE(SerialDevicePath(0).empty());
}

TEST_F(HardwareAdapterLibraryTest, EveryAdapterTypeFailsWithItsLibraryCode) {
    struct Case {
        std::int16_t type;
        std::int16_t port;
        std::int32_t open;   // expected session result; 1 stands for "a handle"
        std::int16_t setup;  // expected set-up result of an opened session
    };
    // LPT and USB types fail already at OpenSession. COM types open on any port, and setup then
    // reports a link error on COM3, where a plain file sits. It reports a missing port on 4, 1 and
    // 0. Unknown types 3, 9 and 0 also open, but setup reports the wrong adapter. Type 0 on the
    // missing port 1 still gets kSetupWrongAdapter, so the type is judged before the port.
    const Case cases[] = {
        {kAdapterLpt, 1, kSessionDriverMissing, 0},
        {kAdapterUsb, 1, kSessionDriverMissing, 0},
        {kAdapterCom, 3, 1, kSetupAdapterLinkError},
        {kAdapterComVersion1, 3, 1, kSetupAdapterLinkError},
        {kAdapterCom, 4, 1, kSetupPortMissing},
        {kAdapterComVersion1, 1, 1, kSetupPortMissing},
        {kAdapterCom, 0, 1, kSetupPortMissing},
        {3, 3, 1, kSetupWrongAdapter},
        {9, 3, 1, kSetupWrongAdapter},
        {0, 1, 1, kSetupWrongAdapter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " port " + std::to_string(c.port));
        const std::int32_t session = library.OpenSession(c.port, c.type);
        if (c.open <= 0) {
            EXPECT_EQ(session, c.open);
            continue;
        }
        ASSERT_GT(session, 0);
        EXPECT_EQ(library.SetupAdapter(session), c.setup);

        // Nothing answers on the line of an adapter that cannot be reached.
        AdapterState state{};
        RomWords rom{};
        std::array<std::uint8_t, 2> frame{0xCC, 0xFF};
        EXPECT_EQ(library.FindNextDevice(session, state), 0);
        EXPECT_EQ(library.RomData(session, state, rom), 0);
        EXPECT_EQ(library.AccessDevice(session, state), 0);
        EXPECT_EQ(library.BlockWithReset(session, frame.data(), 2), 0);
        EXPECT_EQ(library.Block(session, frame.data(), 2), 0);
        // CheckLine and CheckLineState are only required not to answer 1; the exact failure code
        // is left open.
        EXPECT_NE(library.CheckLine(session, 1, 0), 1);
        EXPECT_NE(library.CheckLineState(session, state), 1);
        library.PrepareLine(session, state);

        library.EndSession(session);
        EXPECT_EQ(library.SetupAdapter(session), kSetupInvalidSession);
        EXPECT_EQ(library.FindNextDevice(session, state), kSetupInvalidSession);
    }
}

}  // namespace
}  // namespace platform::onewire
