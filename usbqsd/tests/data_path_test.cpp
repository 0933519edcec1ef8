// Bytes through the open ports: the transmit worker, the read transfers and the line
// discipline, with a loopback plug or a test peer on the far end of the simulated chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "usbqsd/bulkout.h"
#include "usbqsd/portfns.h"
#include "usbqsd/serfns.h"
#include "usbqsd/serutils.h"
#include "usbqsd/tests/serial_fixture.h"
#include "usbqsd/uart_registers.h"
#include "usbqsd/usbutils.h"

namespace usbqsd::testing {
namespace {

using platform::registry::Value;
using platform::usbsim::ChipVariant;
using platform::usbsim::TestPeer;

using DataPathTest = SerialTest;

// Copies the characters of text, NULs included, as bytes.
std::vector<UCHAR> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST_F(DataPathTest, LoopbackReturnsEveryByteAcrossRatesAndPacketSizes) {
    struct Case {
        ULONG rate;
        std::uint32_t tx_packet, rx_packet;
        size_t bytes;
        std::int64_t budget_ms;
    };
    // Each case pairs a rate with transmit and receive packet sizes, a byte count and a time
    // budget for the echo.
    const Case cases[] = {
        {9600, 512, 1024, 600, 2000},       // the defaults
        {300, 512, 1024, 40, 3000},         // one byte per transfer
        {115200, 32, 64, 5000, 3000},       // the smallest transfers
        {921600, 4096, 4096, 40000, 3000},  // the largest, on a high rate
    };
    PlugSerialAdapter();
    // One loopback plug on port 2's UART serves every case.
    Chip().AttachLoopbackPlug(Uart(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The packet sizes go into the port's registry key before each Open, and each case closes
        // at the end, so every case opens with its own sizes.
        store_->SetValue(PortKey(2), "RegUsbTxPktSize", Value(c.tx_packet));
        store_->SetValue(PortKey(2), "RegUsbRxPktSize", Value(c.rx_packet));
        Open(2, 8192, 8192);
        ASSERT_EQ(SetDcb(
                      2, [&](DCB& d) { d.BaudRate = c.rate; }, kChangeBaudRate),
                  STATUS_SUCCESS);
        // The pattern is seeded with the byte count, so cases send different data.
        const std::vector<UCHAR> sent = Pattern(c.bytes, static_cast<UCHAR>(c.bytes));
        EXPECT_EQ(Echo(2, sent, c.budget_ms), sent);
        EXPECT_EQ(Record(2).CommError, 0u);
        Close(2);
    }
}

TEST_F(DataPathTest, FourPortsAtOnceAtTheHighestRate) {
    constexpr size_t kBytes = 30000;
    PlugSerialAdapter();
    for (int i = 0; i < 4; ++i) {
        // Every port gets its own plug and 4096-byte transmit packets at 6000000 baud.
        Chip().AttachLoopbackPlug(Uart(i));
        store_->SetValue(PortKey(i), "RegUsbTxPktSize", Value(std::uint32_t{4096}));
        Open(i, 8192, 8192);
        ASSERT_EQ(SetDcb(
                      i, [](DCB& d) { d.BaudRate = 6000000; }, kChangeBaudRate),
                  STATUS_SUCCESS);
    }
    std::vector<std::vector<UCHAR>> sent, received(4);
    std::vector<size_t> written(4, 0);
    // Seeds of 0, 50, 100 and 150 make each port's data differ, so a byte crossing to another port
    // shows.
    for (int i = 0; i < 4; ++i) sent.push_back(Pattern(kBytes, static_cast<UCHAR>(i * 50)));
    auto all_back = [&] {
        for (int i = 0; i < 4; ++i) {
            if (received[i].size() < kBytes) return false;
        }
        return true;
    };
    // Writes and reads on all four ports are interleaved, 2 ms a step, for at most 1000 steps.
    // Write returns what it took, so written[i] grows by partial writes and subspan resumes from
    // there.
    for (int step = 0; step < 1000 && !all_back(); ++step) {
        for (int i = 0; i < 4; ++i) {
            written[i] += Write(i, std::span<const UCHAR>(sent[i]).subspan(written[i]));
            const std::vector<UCHAR> got = Read(i);
            received[i].insert(received[i].end(), got.begin(), got.end());
        }
        Run(2);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(received[i], sent[i]) << "port " << i;
}

// The receive side of the line discipline, by what reaches the receive queue.
TEST_F(DataPathTest, LineDisciplineFiltersReceivedBytes) {
    struct Case {
        const char* name;
        ULONG bit_mask;
        std::string in;
        std::string queued;
        ULONG events;  // besides EV_RXCHAR
        USHORT rx_state;
    };
    // fNullStrip drops the NUL, and fOutX takes XOFF and XON out of the stream. The '!' set as
    // EvtChar1 is queued and also raises EV_RXFLAG. Without fBinary, 0x1A ends reception: "cd" is
    // refused, RX_EOF_SEEN is set and CE_RXOVER is reported.
    const Case cases[] = {
        {"raw", fBinary, std::string("a\0\x13\x11z", 5), std::string("a\0\x13\x11z", 5), 0, 0},
        {"nul stripped", fBinary | fNullStrip, std::string("a\0b", 3), "ab", 0, 0},
        {"flow characters taken", fBinary | fOutX,
         "a\x13"
         "b\x11"
         "c",
         "abc", 0, 0},
        {"event character", fBinary, "x!y", "x!y", EV_RXFLAG, 0},
        {"end of file refuses the rest", 0,
         "ab\x1A"
         "cd",
         "ab", 0, RX_EOF_SEEN},
    };
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PORT_INFO& record = Open(0);
        ASSERT_EQ(SetDcb(
                      0,
                      [&](DCB& d) {
                          d.BitMask = c.bit_mask;
                          d.EofChar = 0x1A;
                          d.EvtChar1 = '!';
                      },
                      kChangeBitMask),
                  STATUS_SUCCESS);
        // The mask is set on the port context directly, so DetectedEvents collects both character
        // events.
        Port(0)->EventMask = EV_RXCHAR | EV_RXFLAG;
        peer->Send(Bytes(c.in));
        Run(50);
        const std::vector<UCHAR> queued = Read(0);
        EXPECT_EQ(std::string(queued.begin(), queued.end()), c.queued);
        EXPECT_EQ(record.DetectedEvents, EV_RXCHAR | c.events);
        EXPECT_EQ(Port(0)->RxState, c.rx_state);
        EXPECT_EQ(record.CommError, c.rx_state != 0 ? CE_RXOVER : 0u);
        // Each case closes the port and opens it again with its own settings.
        Close(0);
    }
}

TEST_F(DataPathTest, FullReceiveQueueDropsBytesAndReportsOverflow) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(0));
    // With a 16-byte receive queue, 20 bytes keep the first 16, drop the last 4 and report
    // CE_RXOVER.
    PORT_INFO& record = Open(0, 16);
    peer->Send(Pattern(20));
    Run(50);
    EXPECT_EQ(Read(0), Pattern(16));
    EXPECT_EQ(record.CommError, CE_RXOVER);
}

TEST_F(DataPathTest, XoffFromThePeerHoldsDataUntilXon) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(1));
    Open(1);
    ASSERT_EQ(SetDcb(
                  1, [](DCB& d) { d.BitMask = fBinary | fOutX; }, kChangeBitMask),
              STATUS_SUCCESS);
    peer->Send(Bytes("\x13"));
    Run(20);
    // The XOFF was taken as a flow character and marked in HSFlag within 20 ms.
    EXPECT_EQ(Port(1)->HSFlag & HS_XOFF_RECEIVED, HS_XOFF_RECEIVED);
    Write(1, Pattern(100));
    Run(500);
    EXPECT_TRUE(peer->Received().empty());
    // All 100 bytes stay queued for output while held.
    EXPECT_EQ(Record(1).QOutCount, 100u);

    peer->Send(Bytes("\x11"));
    Run(500);
    EXPECT_EQ(peer->Received(), Pattern(100));
    EXPECT_TRUE(Read(1).empty());  // neither flow character reached the queue
}

TEST_F(DataPathTest, HandshakeModeAsksThePeerAfterXonLimPackets) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(1));
    Open(1);
    ASSERT_EQ(SetDcb(
                  1,
                  [](DCB& d) {
                      d.BaudRate = 115200;
                      d.BitMask = fBinary | fEnqAck | fOutX;
                      // In this mode XonLim counts packets. After two packets XoffChar goes out as
                      // the question, and the peer's XonChar lets the next packets go.
                      d.XonLim = 2;
                      d.XoffChar = 0x05;  // ENQ
                      d.XonChar = 0x06;   // ACK
                  },
                  kChangeBaudRate | kChangeBitMask),
              STATUS_SUCCESS);
    const std::vector<UCHAR> data = Pattern(2000);
    Write(1, data);
    Run(300);
    // Two packets of 512 bytes, then the handshake character, then nothing.
    std::vector<UCHAR> expected(data.begin(), data.begin() + 1024);
    expected.push_back(0x05);
    EXPECT_EQ(peer->Received(), expected);

    peer->Send(Bytes("\x06"));
    Run(300);
    // The remaining 976 bytes are less than two 512-byte packets, so they all go out with no
    // second ENQ.
    expected.insert(expected.end(), data.begin() + 1024, data.end());
    EXPECT_EQ(peer->Received(), expected);
}

TEST_F(DataPathTest, InputFlowControlStopsThePeerAtTheThresholdAndReleasesIt) {
    struct Case {
        const char* name;
        ULONG bit_mask;
    };
    const Case cases[] = {{"xon/xoff", fBinary | fInX}, {"rts", fBinary | fRTSFlow}};
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a 256-byte queue and XoffLim 156, input is stopped once 100 bytes wait.
        Open(3, 256);
        ASSERT_EQ(SetDcb(
                      3,
                      [&](DCB& d) {
                          d.BitMask = c.bit_mask;
                          d.XoffLim = 156;  // stop at 100 bytes
                          d.XonLim = 20;
                      },
                      kChangeBitMask),
                  STATUS_SUCCESS);
        EXPECT_TRUE(peer->Rts());
        // 99 bytes stay under the mark: RTS stays up and no character is sent.
        peer->Send(Pattern(99));
        Run(200);
        EXPECT_TRUE(peer->Rts());
        EXPECT_TRUE(peer->Received().empty());

        // 30 more make 129, past 100. In xon mode an XOFF goes out and RTS stays up; in rts mode
        // RTS drops and nothing is sent.
        peer->Send(Pattern(30));
        Run(200);
        const bool xon_mode = (c.bit_mask & fInX) != 0;
        EXPECT_EQ(peer->Rts(), xon_mode);
        EXPECT_EQ(peer->Received(), xon_mode ? Bytes("\x13") : Bytes(""));

        EXPECT_EQ(Read(3, 100).size(), 100u);  // 29 left: not yet down to XonLim
        Run(50);
        EXPECT_EQ(peer->Rts(), xon_mode);
        // The remaining 29 are read, leaving the queue empty and under XonLim 20, so input is
        // released.
        EXPECT_EQ(Read(3).size(), 129u - 100u);
        Run(50);
        EXPECT_TRUE(peer->Rts());
        EXPECT_EQ(peer->Received(), xon_mode ? Bytes("\x13\x11") : Bytes(""));
        Close(3);
        // A fresh peer per case starts with an empty Received() and its own RTS view.
        peer = Chip().AttachTestPeer(Uart(3));
    }
}

TEST_F(DataPathTest, ImmediateAndForcedCharactersGoAheadOfQueuedData) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(0));
    Open(0);
    // A break being sent holds everything, flow-control characters included.
    Port(0)->HSFlag |= HS_BREAK;
    Write(0, Bytes("data"));
    // Both the immediate and the forced character are staged behind the break along with the
    // queued data.
    Port(0)->ImmediateChar = 'I';
    Port(0)->RxState |= RX_IMMEDIATE_DUE;
    Port(0)->ForceOutChar = 'F';
    KickTx(Port(0));
    Run(100);
    EXPECT_TRUE(peer->Received().empty());

    // With the break cleared and the worker kicked again, the order on the line must be immediate,
    // forced, then queued.
    Port(0)->HSFlag &= static_cast<UCHAR>(~HS_BREAK);
    KickTx(Port(0));
    Run(100);
    EXPECT_EQ(peer->Received(), Bytes("IFdata"));
}

TEST_F(DataPathTest, NotificationsFireOncePerCrossing) {
    struct Call {
        ULONG code;
        ULONG events;
    };
    // The vector is static because the callback is a captureless lambda converted to a plain
    // function pointer.
    static std::vector<Call> calls;
    calls.clear();
    const PNOTIFY_PROC record_call = [](PORT_INFO*, ULONG, ULONG code, ULONG events) {
        calls.push_back({code, events});
    };
    PlugSerialAdapter();
    Chip().AttachLoopbackPlug(Uart(1));
    Open(1);
    PDO_CONTEXT* port = Port(1);
    port->ReadNotify = record_call;
    // With triggers of 1 and 10 bytes and 50 bytes sent, each threshold is crossed once, so each
    // notification must fire exactly once.
    port->ReadTrigger = 1;
    port->WriteNotify = record_call;
    port->WriteTrigger = 10;
    port->EventNotify = record_call;
    port->EventMask = EV_RXCHAR;
    // Event callbacks go out only with kEventNotifyEnabled set in NotifyState.
    port->NotifyState |= kEventNotifyEnabled;

    Write(1, Pattern(50));
    Run(200);
    auto count = [](ULONG code) {
        return std::count_if(calls.begin(), calls.end(),
                             [code](const Call& c) { return c.code == code; });
    };
    EXPECT_EQ(count(kNotifyTransmit), 1);
    EXPECT_EQ(count(kNotifyReceive), 1);
    EXPECT_EQ(count(kNotifyEvent), 1);
    EXPECT_EQ(Read(1).size(), 50u);

    // Emptied by a read, filled to the trigger by a write, the event taken by the client,
    // as the port functions do: one more of each.
    port->NotifyState &= static_cast<UCHAR>(~(kTransmitNotified | kReceiveNotified));
    Record(1).DetectedEvents = 0;
    Write(1, Pattern(50));
    Run(200);
    // Having been re-armed, a second 50 bytes must give exactly one more of each.
    EXPECT_EQ(count(kNotifyTransmit), 2);
    EXPECT_EQ(count(kNotifyReceive), 2);
    EXPECT_EQ(count(kNotifyEvent), 2);
}

// The chip as the bus sees it, with a look at each control request before the chip gets
// it: what runs there runs while the driver waits for that request, as another thread of
// the port's owner may.
class WatchedChip final : public platform::usbsim::UsbDevice {
public:
    // Forwards every call to chip_ unchanged, except that Control first hands the setup packet to
    // on_control.
    explicit WatchedChip(platform::usbsim::BridgeChip& chip) : chip_(chip) {}
    // Empty means plain pass-through.
    std::function<void(const platform::usbsim::SetupPacket&)> on_control;

    std::vector<std::uint8_t> DeviceDescriptor() const override { return chip_.DeviceDescriptor(); }
    std::vector<std::uint8_t> ConfigurationDescriptor() const override {
        return chip_.ConfigurationDescriptor();
    }
    platform::usbsim::TransferResult Control(const platform::usbsim::SetupPacket& setup,
                                             std::span<const std::uint8_t> out_data) override {
        if (on_control) on_control(setup);
        return chip_.Control(setup, out_data);
    }
    platform::usbsim::TransferResult BulkOut(std::uint8_t endpoint,
                                             std::span<const std::uint8_t> data) override {
        return chip_.BulkOut(endpoint, data);
    }
    platform::usbsim::TransferResult BulkIn(std::uint8_t endpoint,
                                            std::size_t max_length) override {
        return chip_.BulkIn(endpoint, max_length);
    }
    platform::usbsim::TransferResult InterruptIn(std::uint8_t endpoint,
                                                 std::size_t max_length) override {
        return chip_.InterruptIn(endpoint, max_length);
    }
    bool Plugged() const override { return chip_.Plugged(); }
    void SetChangeListener(std::function<void()> listener) override {
        chip_.SetChangeListener(std::move(listener));
    }
    std::optional<std::int64_t> NextEventTick() override { return chip_.NextEventTick(); }

private:
    // A reference, so the chip must outlive the wrapper.
    platform::usbsim::BridgeChip& chip_;
};

class WatchedDataPathTest : public SerialTest {
protected:
    void SetUp() override {
        // The wrapper around a new chip is plugged in the chip's place, so every control request
        // passes through on_control.
        watched_ = std::make_unique<WatchedChip>(NewChip());
        PlugSerialAdapter(*watched_);
    }
    void TearDown() override {
        watched_->on_control = nullptr;  // it may name the test's locals
        SerialTest::TearDown();
    }
    // Outlives the machine's shutdown in TearDown.
    std::unique_ptr<WatchedChip> watched_;
};

TEST_F(WatchedDataPathTest, AReadWhileInputFlowControlStartsLeavesTheNextBytesAnnounced) {
    // The counter is static because the notify proc cannot capture.
    static int notified;
    notified = 0;
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(3));
    PORT_INFO& record = Open(3, 256);
    ASSERT_EQ(SetDcb(
                  3,
                  [](DCB& d) {
                      d.BitMask = fBinary | fRTSFlow;
                      d.XoffLim = 156;  // RTS drops at 100 bytes
                      d.XonLim = 20;
                  },
                  kChangeBitMask),
              STATUS_SUCCESS);
    Port(3)->ReadNotify = [](PORT_INFO*, ULONG, ULONG, ULONG) { ++notified; };
    Port(3)->ReadTrigger = 1;
    // The port's owner empties the queue while the driver is dropping RTS.
    ULONG taken = 0;
    bool armed = false;
    // Fires on the vendor write to the MCR with RTS clear, while the driver is dropping RTS. armed
    // makes it fire once, and the read inside empties the queue as another thread of the owner
    // could.
    watched_->on_control = [&](const platform::usbsim::SetupPacket& setup) {
        if (armed && setup.request == kVendorWrite && setup.index == kRegMcr &&
            !(setup.value & MCR_RTS)) {
            UCHAR buffer[256];
            armed = false;
            EXPECT_TRUE(wdmPortRead(&record, buffer, sizeof buffer, &taken));
        }
    };
    armed = true;
    peer->Send(Pattern(100));
    Run(200);
    // All 100 bytes were taken inside that one control request.
    ASSERT_EQ(taken, 100u);
    EXPECT_TRUE(peer->Rts()) << "released again: the queue is empty";

    notified = 0;  // the owner has looked since and found nothing
    peer->Send(Pattern(10));
    Run(100);
    EXPECT_EQ(record.QInCount, 10u);
    // The 10 new bytes must raise exactly one read notification.
    EXPECT_EQ(notified, 1) << "bytes wait in the queue and the owner was not told";
}

TEST_F(DataPathTest, ShortWriteLosesItsTailAndTheNextDataStillGoesOut) {
    PlugSerialAdapter();
    std::shared_ptr<TestPeer> peer = Chip().AttachTestPeer(Uart(0));
    Open(0);
    // The fault hits the bulk-out endpoint of port 0's UART, and the test expects only the first
    // 50 of the 100 bytes through.
    Chip().InjectFault(platform::usbsim::chip::BulkOutEndpoint(Uart(0)),
                       platform::usbsim::Fault::Short);
    const std::vector<UCHAR> first = Pattern(100);
    Write(0, first);
    Run(200);
    Write(0, Bytes("next"));
    Run(200);
    std::vector<UCHAR> expected(first.begin(), first.begin() + 50);
    expected.insert(expected.end(), {'n', 'e', 'x', 't'});
    EXPECT_EQ(peer->Received(), expected);
    // The lost tail is not resent, and the transmit queue still counts as drained.
    EXPECT_EQ(Record(0).QOutCount, 0u);
}

TEST_F(DataPathTest, UnplugDuringTrafficEndsEveryTransferAndLeaksNothing) {
    for (const ChipVariant variant : {ChipVariant::FourPort, ChipVariant::TwoPort}) {
        PlugSerialAdapter(variant);
        // ports_.size() differs between the two variants. Every port gets a plug and 4000 bytes
        // queued, so transfers are in flight when the adapter goes away.
        for (int i = 0; i < static_cast<int>(ports_.size()); ++i) {
            Chip().AttachLoopbackPlug(Uart(i));
            Open(i);
            Write(i, Pattern(4000));
        }
        Run(20);
        UnplugAdapter();
        Run(100);
        // After 100 ms every IRP must have completed.
        EXPECT_EQ(Kernel().OutstandingIrps(), 0u);
    }
    // The tear-down fails the test on any block, request or object left behind.
}

}  // namespace
}  // namespace usbqsd::testing
