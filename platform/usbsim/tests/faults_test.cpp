// Faults a test can inject: stalls, time-outs, short transfers and unplugging, and what
// the host side sees of them.
#include <gtest/gtest.h>

#include "platform/usbsim/tests/chip_fixture.h"

namespace platform::usbsim::testing {
namespace {

using FaultsTest = ChipTest;

TEST_F(FaultsTest, StalledBulkEndpointStaysHaltedUntilCleared) {
    // The stall fault halts 0x81 persistently, not just for one transfer.
    chip_.InjectFault(0x81, Fault::Stall);
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Stall);
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Stall);
    // GET_STATUS aimed at an endpoint (0x82) reports the halt as bit 0.
    EXPECT_EQ(chip_.Control({0x82, 0, 0, 0x81, 2}).data, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(chip_.BulkIn(0x83, 64).status, UsbStatus::Nak) << "other endpoints go on";
    // CLEAR_FEATURE (request 1), with feature 0, endpoint halt, on 0x81 lifts the stall.
    EXPECT_EQ(chip_.Control({0x02, 1, 0, 0x81, 0}).status, UsbStatus::Ok);  // CLEAR_FEATURE
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Nak);
}

TEST_F(FaultsTest, ControlFaultsHitTheChosenRequestOnly) {
    // The skip count lets that many control requests pass first: skip 1 hits the second request
    // and skip 2 hits the third.
    chip_.InjectFault(0, Fault::Stall, /*skip=*/1);
    chip_.InjectFault(0, Fault::Timeout, /*skip=*/2);
    EXPECT_EQ(chip_.Control(UartWriteRequest(1, 7, 0x11)).status, UsbStatus::Ok);
    EXPECT_EQ(chip_.Control(UartWriteRequest(1, 7, 0x22)).status, UsbStatus::Stall);
    EXPECT_EQ(chip_.Control(UartWriteRequest(1, 7, 0x33)).status, UsbStatus::Timeout);
    // This read is the fourth control request and passes, so each fault was used once.
    EXPECT_EQ(ReadUart(1, 7), 0x11) << "neither the stalled nor the timed-out write took effect";
    // The trace holds only accesses that took effect.
    EXPECT_EQ(chip_.Trace(),
              (std::vector<RegisterAccess>{UartWrite(1, 7, 0x11), UartRead(1, 7, 0x11)}));
}

TEST_F(FaultsTest, ShortTransfersDeliverHalf) {
    chip_.AttachLoopbackPlug(1);
    ProgramLine(1, 12, 0x03);
    Send(1, {1, 2, 3, 4, 5});
    // At 9600 8N1 a character takes about 1.04 ms, so ten ticks bring all five bytes back.
    clock_.Advance(10);

    chip_.InjectFault(0x81, Fault::Short);
    const TransferResult in = chip_.BulkIn(0x81, 64);
    // The short fault delivers half of what was ready: 5 / 2 = 2 bytes.
    EXPECT_EQ(in.status, UsbStatus::Short);
    EXPECT_EQ(in.data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(Receive(1), (std::vector<std::uint8_t>{3, 4, 5})) << "the rest stays for later";

    chip_.InjectFault(0x02, Fault::Short);
    const TransferResult out = chip_.BulkOut(0x02, std::vector<std::uint8_t>{6, 7, 8, 9});
    EXPECT_EQ(out.status, UsbStatus::Short);
    // Of the 4 bytes offered, 2 were accepted.
    EXPECT_EQ(out.length, 2u);

    chip_.InjectFault(0, Fault::Short);
    const TransferResult read = chip_.Control(UartReadRequest(1, 7));
    EXPECT_EQ(read.status, UsbStatus::Short);
    // Half of a one-byte read rounds down to nothing.
    EXPECT_TRUE(read.data.empty());

    // IER 0x08 enables modem status interrupts, so the CTS change produces a status packet.
    WriteUart(1, 1, 0x08);
    chip_.AttachTestPeer(1)->SetCts(true);
    chip_.InjectFault(chip::kStatusEndpoint, Fault::Short);
    const TransferResult status = chip_.InterruptIn(chip::kStatusEndpoint, 8);
    EXPECT_EQ(status.status, UsbStatus::Short);
    // The five-byte status packet is cut to 5 / 2 = 2 bytes.
    EXPECT_EQ(status.data, (std::vector<std::uint8_t>{0x00, 0x01}));
}

TEST_F(FaultsTest, UnplugDuringTransfersFailsEveryLaterOneAndWakesTheListener) {
    int wakes = 0;
    chip_.SetChangeListener([&] { ++wakes; });
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Nak);
    EXPECT_EQ(wakes, 0) << "IN polls do not wake the pump";

    // Injecting the fault wakes the listener on its own, and skip 1 lets the next control request
    // through.
    chip_.InjectFault(0, Fault::Unplug, /*skip=*/1);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(chip_.Control(UartWriteRequest(1, 4, 0x03)).status, UsbStatus::Ok);
    EXPECT_EQ(chip_.Control(UartWriteRequest(1, 3, 0x83)).status, UsbStatus::Unplugged);
    EXPECT_FALSE(chip_.Plugged());
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Unplugged);
    EXPECT_EQ(chip_.BulkOut(0x02, std::vector<std::uint8_t>{1}).status, UsbStatus::Unplugged);
    EXPECT_EQ(chip_.InterruptIn(chip::kStatusEndpoint, 8).status, UsbStatus::Unplugged);
    EXPECT_EQ(chip_.Control(UartReadRequest(1, 4)).status, UsbStatus::Unplugged);
    // LCR still reads 0, so the write the unplug hit never reached the UART.
    EXPECT_EQ(chip_.PeekUart(1).lcr, 0x00) << "the interrupted write never arrived";
}

TEST_F(FaultsTest, UnplugWhileAnInTransferWaits) {
    int wakes = 0;
    chip_.SetChangeListener([&] { ++wakes; });
    EXPECT_EQ(chip_.InterruptIn(chip::kStatusEndpoint, 8).status, UsbStatus::Nak);
    // Unplug wakes the listener once, so a host waiting on an IN poll can see Unplugged.
    chip_.Unplug();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(chip_.InterruptIn(chip::kStatusEndpoint, 8).status, UsbStatus::Unplugged);
}

}  // namespace
}  // namespace platform::usbsim::testing
