// The interrupt pipe: line errors, breaks and modem line changes of the simulated chip's
// UARTs become comm errors, events, the modem status shadow and the hold or release of
// the transmitter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "usbqsd/bulkin.h"
#include "usbqsd/intrin.h"
#include "usbqsd/serfns.h"
#include "usbqsd/serutils.h"
#include "usbqsd/tests/serial_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::usbsim::ChipVariant;
using platform::usbsim::TestPeer;
using platform::usbsim::UartWrite;

using StatusPathTest = SerialTest;

constexpr ULONG kAllEvents = 0xFFFF;

TEST_F(StatusPathTest, PipeRunsWhileAnyPortIsOpen) {
    PlugSerialAdapter();
    FDO_CONTEXT* fdo = Adapter(adapter_);
    EXPECT_EQ(fdo->UsbStatusInProgressCount, 0);
    Open(0);
    Open(2);
    EXPECT_EQ(fdo->UsbStatusInProgressCount, 1);
    Close(0);
    EXPECT_EQ(fdo->UsbStatusInProgressCount, 1);
    Close(2);
    EXPECT_EQ(fdo->UsbStatusInProgressCount, 0);
    EXPECT_EQ(Kernel().OutstandingIrps(), 0u);
}

TEST_F(StatusPathTest, ParityErrorIsLatchedAndReportedWithTheNextData) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(1));
    PORT_INFO& record = Open(1);
    ASSERT_EQ(SetDcb(
                  1,
                  [](DCB& d) {
                      d.Parity = 2;
                      d.BitMask = fBinary | fParity | fPErrChar;
                      d.ErrorChar = '?';
                  },
                  kChangeParity | kChangeBitMask),
              STATUS_SUCCESS);
    Port(1)->EventMask = kAllEvents;
    Chip().ClearTrace();
    peer->SendWithParityError('p');
    Run(20);
    EXPECT_NE(record.DetectedEvents & EV_ERR, 0u);
    EXPECT_EQ(record.DetectedEvents & EV_BREAK, 0u);
    // The receive FIFO is reset after the error.
    const auto trace = Chip().Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), UartWrite(Uart(1), 2, 0xCB)), trace.end());

    peer->Send(std::vector<UCHAR>{'a', 'b'});
    Run(20);
    EXPECT_EQ(record.CommError & 0x04, 0x04u);
    EXPECT_EQ(Port(1)->LatchedLsr, 0);
    const std::vector<UCHAR> queued = Read(1);
    EXPECT_NE(std::find(queued.begin(), queued.end(), '?'), queued.end());

    // An error latched before a packet replaces every byte of that packet.
    Port(1)->LatchedLsr = 0x04;
    std::vector<UCHAR> block(sizeof(COMMON_PACKET) + 3);
    auto* packet = reinterpret_cast<COMMON_PACKET*>(block.data());
    packet->Context = Port(1);
    packet->Length = 3;
    PacketData(packet)[0] = 'x';
    PacketData(packet)[1] = 'y';
    PacketData(packet)[2] = 'z';
    ProcessReadPacket(packet);
    EXPECT_EQ(Read(1), (std::vector<UCHAR>{'?', '?', '?'}));
}

TEST_F(StatusPathTest, BreakBecomesEventsWithoutLatchingAnError) {
    // The second port of the two-port adapter takes its status from the packet's byte 1.
    PlugSerialAdapter(ChipVariant::TwoPort);
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(1));
    PORT_INFO& first = Open(0);
    PORT_INFO& second = Open(1);
    Port(0)->EventMask = kAllEvents;
    Port(1)->EventMask = kAllEvents;
    peer->SendBreak();
    Run(50);
    EXPECT_EQ(second.DetectedEvents & (EV_ERR | EV_BREAK), EV_ERR | EV_BREAK);
    EXPECT_EQ(first.DetectedEvents & (EV_ERR | EV_BREAK), 0u);
}

TEST_F(StatusPathTest, ModemLinesBecomeShadowAndEvents) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(3));
    PORT_INFO& record = Open(3);
    Port(3)->EventMask = kAllEvents;
    peer->SetCts(true);
    peer->SetDcd(true);
    Run(20);
    EXPECT_EQ(record.MsrShadow & 0xF0, 0x90);
    // CTS and DCD changed (0x0008, 0x0020) and are on (0x0400, 0x1000).
    EXPECT_EQ(record.DetectedEvents & 0x3F38, 0x1428u);
}

TEST_F(StatusPathTest, CtsOutputFlowHoldsAndReleasesTheTransmitter) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(0));
    Open(0);
    // CTS required and off when the settings are written: transmission starts blocked.
    ASSERT_EQ(SetDcb(
                  0, [](DCB& d) { d.BitMask = fBinary | fOutXCTSFlow; }, kChangeBitMask),
              STATUS_SUCCESS);
    EXPECT_EQ(Port(0)->HSFlag, HS_LINES_MISSING | HS_INITIAL_BLOCK);
    Write(0, Pattern(40));
    Run(100);
    EXPECT_TRUE(peer->Received().empty());

    peer->SetCts(true);
    Run(100);
    EXPECT_EQ(peer->Received(), Pattern(40));
    EXPECT_EQ(Port(0)->HSFlag, 0);

    peer->SetCts(false);
    Run(20);
    EXPECT_EQ(Port(0)->HSFlag, HS_LINES_MISSING);
    Write(0, Pattern(10));
    Run(100);
    EXPECT_EQ(peer->Received().size(), 40u);
    peer->SetCts(true);
    Run(100);
    EXPECT_EQ(peer->Received().size(), 50u);
}

}  // namespace
}  // namespace usbqsd::testing
