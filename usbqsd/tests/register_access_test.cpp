// Chip register access of an open port: the register queue, the sticky failure status and
// the refusal of vendor requests once the port stops.
#include <gtest/gtest.h>

#include <vector>

#include "usbqsd/tests/driver_fixture.h"
#include "usbqsd/usbutils.h"

namespace usbqsd::testing {
namespace {

using platform::usbsim::DeviceRead;
using platform::usbsim::DeviceWrite;
using platform::usbsim::Fault;
using platform::usbsim::RegisterAccess;
using platform::usbsim::UartRead;
using platform::usbsim::UartWrite;

// Plugs an adapter, starts its second port and clears the chip trace, so each test sees only the
// register traffic it causes itself.
class RegisterAccessTest : public DriverTest {
protected:
    void SetUp() override {
        adapter_ = PlugAdapter();
        port_ = Ports(adapter_)[1];  // UART 2
        ASSERT_EQ(PdoStartDevice(port_), STATUS_SUCCESS);
        // Starting the port may itself access registers; clearing here keeps that traffic out of
        // the traces the tests compare.
        Chip().ClearTrace();
    }

    // The first simulated chip, the one behind the adapter plugged in SetUp.
    platform::usbsim::BridgeChip& Chip() { return *chips_[0]; }

    platform::wdm::DeviceNode* adapter_ = nullptr;
    PDO_CONTEXT* port_ = nullptr;
};

// In uart_registers.h numbers, the writes set LCR (3) with LCR_DLAB in 0x83, the divisor bytes (0
// and 1), LCR again without DLAB, and MCR (4); the chip must see them in queue order, followed by
// the queued read.
TEST_F(RegisterAccessTest, QueuedAccessesRunInQueueOrder) {
    MyWriteRegister(port_, 3, 0x83);
    MyWriteRegister(port_, 0, 0x0C);
    MyWriteRegister(port_, 1, 0x00);
    MyWriteRegister(port_, 3, 0x03);
    MyWriteRegister(port_, 4, 0x0B);
    // A queued read answers with the shadow as it was; the fresh value lands there later.
    EXPECT_EQ(MyReadRegister(port_, 4, TRUE), 0x00);
    // Queued accesses reach the chip only from the work item, so draining it runs the whole queue
    // at once.
    Kernel().DrainWorkItems();

    const std::vector<RegisterAccess> expected = {
        UartWrite(2, 3, 0x83), UartWrite(2, 0, 0x0C), UartWrite(2, 1, 0x00),
        UartWrite(2, 3, 0x03), UartWrite(2, 4, 0x0B), UartRead(2, 4, 0x0B),
    };
    EXPECT_EQ(Chip().Trace(), expected);
    EXPECT_EQ(port_->UartShadow[4], 0x0B);
    // A count of zero shows every queued packet was used up after running.
    EXPECT_EQ(port_->MyPacketCount, 0);
}

// A synchronous access returns its value directly and records UART writes in SyncShadow; device
// registers show up as DeviceWrite and DeviceRead, not as UART accesses.
TEST_F(RegisterAccessTest, SynchronousAccessCarriesTheValuesAndTheShadow) {
    WriteRegisterSync(port_, 4, 0x0B);
    EXPECT_EQ(ReadRegister(port_, 4), 0x0B);
    WriteAppRegisterSync(port_, 0x3A, 0x55);
    EXPECT_EQ(MyReadAppRegister_0(port_, 0x3A), 0x55);
    const std::vector<RegisterAccess> expected = {UartWrite(2, 4, 0x0B), UartRead(2, 4, 0x0B),
                                                  DeviceWrite(0x3A, 0x55), DeviceRead(0x3A, 0x55)};
    EXPECT_EQ(Chip().Trace(), expected);
    EXPECT_EQ(port_->SyncShadow[4], 0x0B);
    EXPECT_EQ(port_->LastStatus, STATUS_SUCCESS);
}

TEST_F(RegisterAccessTest, FailedAccessSilencesSynchronousAccessUntilTheNextOpen) {
    Chip().InjectFault(0, Fault::Stall);
    // With the stall injected, this write fails: LastStatus turns negative and SyncShadow[4] keeps
    // its old value.
    WriteRegisterSync(port_, 4, 0x0B);
    EXPECT_LT(port_->LastStatus, 0);
    EXPECT_EQ(port_->SyncShadow[4], 0x00);

    Chip().ClearTrace();
    EXPECT_EQ(ReadRegister(port_, 5), 0x00);
    EXPECT_EQ(MyReadAppRegister_0(port_, 7), 0x00);
    WriteRegisterSync(port_, 4, 0x0B);
    WriteAppRegisterSync(port_, 0x3A, 0x55);
    // While LastStatus is negative, synchronous reads return 0 and synchronous writes are skipped,
    // so none of them reaches the chip.
    EXPECT_TRUE(Chip().Trace().empty());

    // Queued accesses still run, but their success does not hide the failure.
    MyWriteRegister(port_, 1, 0x00);
    Kernel().DrainWorkItems();
    EXPECT_EQ(Chip().Trace(), std::vector<RegisterAccess>{UartWrite(2, 1, 0x00)});
    EXPECT_LT(port_->LastStatus, 0);
    Chip().ClearTrace();

    // A stop and a start put LastStatus back to STATUS_SUCCESS, and synchronous access works again
    // with exactly one chip access per call.
    ASSERT_EQ(PdoStopDevice(port_), STATUS_SUCCESS);
    ASSERT_EQ(PdoStartDevice(port_), STATUS_SUCCESS);
    EXPECT_EQ(port_->LastStatus, STATUS_SUCCESS);
    EXPECT_EQ(ReadRegister(port_, 5), Chip().PeekUart(2).lsr);
    EXPECT_EQ(Chip().Trace().size(), 1u);
}

// On a stopped port each vendor request returns STATUS_UNSUCCESSFUL without reaching the chip,
// while packet allocation and freeing still work and no request is left counted as in progress.
TEST_F(RegisterAccessTest, StoppedPortIssuesNoVendorRequest) {
    ASSERT_EQ(PdoStopDevice(port_), STATUS_SUCCESS);
    Debug().Clear();
    EXPECT_EQ(SetVendorCommand(port_, kVendorWrite, 0x0B, 4), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(SetAppRegister_0(port_, 0x55, 0x3A), STATUS_UNSUCCESSFUL);
    COMMON_PACKET* packet = AllocVendorPacket(port_);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Signature, VENDOR_PACKET_SIG);
    EXPECT_EQ(GetVendorCommand(port_, kVendorRead, 4, packet), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(GetAppRegister_0(port_, 0x3A, packet), STATUS_UNSUCCESSFUL);
    FreeVendorPacket(port_, packet);
    EXPECT_TRUE(Chip().Trace().empty());
    EXPECT_EQ(port_->UsbVendorInProgressCount, 0);
}

// Packets queued while the queue is stopped stay queued, and the next start discards them unrun.
TEST_F(RegisterAccessTest, AccessesQueuedWhileTheQueueIsStoppedAreDroppedUnrun) {
    ASSERT_EQ(PdoStopDevice(port_), STATUS_SUCCESS);
    MyWriteRegister(port_, 4, 0x01);
    MyWriteRegister(port_, 4, 0x02);
    Kernel().DrainWorkItems();
    EXPECT_EQ(port_->MyPacketCount, 2);  // the worker leaves a stopped queue alone

    ASSERT_EQ(PdoStartDevice(port_), STATUS_SUCCESS);
    // The count goes back to zero at the start, yet the trace below holds only the later write, so
    // the two stale writes never ran.
    EXPECT_EQ(port_->MyPacketCount, 0);
    MyWriteRegister(port_, 4, 0x03);
    Kernel().DrainWorkItems();
    EXPECT_EQ(Chip().Trace(), std::vector<RegisterAccess>{UartWrite(2, 4, 0x03)});
}

}  // namespace
}  // namespace usbqsd::testing
