// What the far ends of the connectors do: a null-modem cable between two UARTs, and the
// test peer whose errors, breaks and modem lines reach LSR, MSR and the status packets.
#include <gtest/gtest.h>

#include "platform/usbsim/tests/chip_fixture.h"

namespace platform::usbsim::testing {
namespace {

constexpr std::uint8_t kLineAndModemInterrupts = 0x0C;  // IER as the driver sets it

using FarEndsTest = ChipTest;

TEST_F(FarEndsTest, NullModemCrossesDataAndModemLines) {
    ASSERT_TRUE(chip_.AttachNullModem(1, 2));
    ProgramLine(1, 12, 0x03);
    ProgramLine(2, 12, 0x03);
    Send(1, {'a', 'b'});
    Send(2, {'z'});
    WriteUart(1, 4, 0x02);  // RTS of UART 1 -> CTS of UART 2
    clock_.Advance(3);
    EXPECT_EQ(Receive(2), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(Receive(1), std::vector<std::uint8_t>{'z'});
    EXPECT_EQ(ReadUart(2, 6), 0x10 | 0x01) << "CTS on, CTS changed";
    EXPECT_EQ(ReadUart(2, 6), 0x10) << "the delta is cleared by reading";
    WriteUart(2, 4, 0x01);  // DTR of UART 2 -> DSR and DCD of UART 1
    EXPECT_EQ(ReadUart(1, 6), 0xA0 | 0x0A);

    ProgramLine(2, 6, 0x03);  // UART 2 now at 19200: UART 1's characters arrive garbled
    Send(1, {'c'});
    clock_.Advance(2);
    EXPECT_EQ(ReadUart(2, 5) & 0x08, 0x08) << "framing error";
    Receive(2);

    ASSERT_TRUE(chip_.DetachFarEnd(2));  // pulling one end of the cable frees the other
    Send(1, {'d'});
    clock_.Advance(2);
    EXPECT_TRUE(Receive(2).empty());
    EXPECT_EQ(ReadUart(1, 6) & 0xF0, 0) << "UART 1 sees no lines any more";
}

TEST_F(FarEndsTest, PeerLineErrorsAndBreakReachLsrAndTheStatusPacket) {
    const std::shared_ptr<TestPeer> peer = chip_.AttachTestPeer(3);
    ProgramLine(3, 12, 0x1B);  // 8E1: parity is checked
    WriteUart(3, 1, kLineAndModemInterrupts);
    EXPECT_TRUE(StatusPacket().empty()) << "nothing to report yet";

    struct Case {
        const char* what;
        void (TestPeer::*send)(std::uint8_t);
        std::uint8_t lsr_error;
        std::uint8_t data;
    };
    const Case cases[] = {{"parity", &TestPeer::SendWithParityError, 0x04, 0x41},
                          {"framing", &TestPeer::SendWithFramingError, 0x08, 0x42}};
    for (const Case& c : cases) {
        ((*peer).*c.send)(c.data);
        clock_.Advance(2);
        EXPECT_EQ(StatusPacket(), (std::vector<std::uint8_t>{0x01, 0x01, 0x06, 0x01, 0x00}))
            << c.what;
        EXPECT_EQ(ReadUart(3, 5), 0x80 | 0x60 | c.lsr_error | 0x01) << c.what;
        EXPECT_EQ(Receive(3), std::vector<std::uint8_t>{c.data}) << "the character is kept";
        EXPECT_TRUE(StatusPacket().empty()) << "reported once";
    }

    peer->SendBreak();
    clock_.Advance(2);
    EXPECT_EQ(StatusPacket()[2], 0x06);
    EXPECT_EQ(ReadUart(3, 5), 0x80 | 0x60 | 0x10 | 0x01);
    EXPECT_EQ(Receive(3), std::vector<std::uint8_t>{0}) << "a break stores a NUL";
    EXPECT_EQ(ReadUart(3, 5), 0x60) << "errors cleared by reading LSR";
}

TEST_F(FarEndsTest, PeerModemLinesReachMsrAndTheStatusPacket) {
    const std::shared_ptr<TestPeer> peer = chip_.AttachTestPeer(2);
    WriteUart(2, 1, kLineAndModemInterrupts);
    peer->SetCts(true);
    peer->SetDcd(true);
    EXPECT_EQ(StatusPacket(), (std::vector<std::uint8_t>{0x01, 0x00, 0x01, 0x01, 0x00}));
    EXPECT_EQ(ReadUart(2, 6), 0x90 | 0x09);
    peer->SetRi(true);
    peer->SetRi(false);
    EXPECT_EQ(ReadUart(2, 6), 0x90 | 0x04) << "trailing edge of the ring indicator";
    EXPECT_TRUE(StatusPacket().empty()) << "the condition was cleared before the poll";

    WriteUart(2, 4, 0x03);
    EXPECT_TRUE(peer->Dtr());
    EXPECT_TRUE(peer->Rts());
    ProgramLine(2, 12, 0x03);
    WriteUart(2, 3, 0x43);  // break on
    Send(2, {'x'});
    clock_.Advance(3);
    EXPECT_EQ(peer->BreaksReceived(), 1);
    EXPECT_EQ(peer->Received(), std::vector<std::uint8_t>{'x'});
}

TEST_F(FarEndsTest, AutomaticFlowControlWaitsForCtsAndDropsRtsWhileTheBufferFills) {
    const std::shared_ptr<TestPeer> peer = chip_.AttachTestPeer(2);
    ProgramLine(2, 12, 0x03);
    WriteUart(2, 4, 0x22);  // RTS on, automatic flow control
    EXPECT_TRUE(peer->Rts());
    Send(2, {'a', 'b'});
    clock_.Advance(5);
    EXPECT_TRUE(peer->Received().empty()) << "no character starts without CTS";
    peer->SetCts(true);
    clock_.Advance(5);
    EXPECT_EQ(peer->Received(), (std::vector<std::uint8_t>{'a', 'b'}));

    // RTS goes off at three quarters of the receive buffer, on again at a quarter.
    peer->Send(std::vector<std::uint8_t>(chip::kFifoBytes * 3 / 4 - 1, 'x'));
    clock_.Advance(250);
    EXPECT_TRUE(peer->Rts());
    peer->Send(std::vector<std::uint8_t>{'y'});
    clock_.Advance(3);
    EXPECT_FALSE(peer->Rts());
    EXPECT_EQ(Receive(2).size(), chip::kFifoBytes * 3 / 4);
    EXPECT_TRUE(peer->Rts());

    WriteUart(2, 4, 0x02);  // without automatic flow control CTS does not matter
    peer->SetCts(false);
    Send(2, {'c'});
    clock_.Advance(3);
    EXPECT_EQ(peer->Received().back(), 'c');
}

TEST(TwoPortStatusTest, SecondPortReportsInByteOne) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    BridgeChip chip(clock, ChipVariant::TwoPort);
    ASSERT_EQ(chip.Control({0x00, 9, 1, 0, 0}).status, UsbStatus::Ok);
    ASSERT_EQ(chip.Control(UartWriteRequest(3, 1, kLineAndModemInterrupts)).status, UsbStatus::Ok);
    chip.AttachTestPeer(3)->SetDsr(true);
    EXPECT_EQ(chip.InterruptIn(chip::kStatusEndpoint, 8).data,
              (std::vector<std::uint8_t>{0x01, 0x00, 0x01, 0x01, 0x00}));
    EXPECT_EQ(chip.AttachTestPeer(2), nullptr);
}

}  // namespace
}  // namespace platform::usbsim::testing
