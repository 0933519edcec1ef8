// The port functions as the serial port manager calls them: queues in ring and direct
// mode, reads and writes with their error rules, purge, escape functions, notifications
// and the closed port.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/usbsim/register_trace.h"
#include "usbqsd/portfns.h"
#include "usbqsd/serutils.h"
#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {
namespace {

using platform::usbsim::RegisterAccess;
using platform::usbsim::UartWrite;
using VPort = platform::vcomm::Port;

// Adds helpers to CommTest that reach straight into an open port's record. Tests can stage queue
// contents and check chip register traffic without going through the receive hardware.
class PortFunctionsTest : public CommTest {
protected:
    // Casts the record's PdoContext to the driver context the port is bound to. Tests use it to
    // set or check flags, triggers and handshake state that the record does not hold.
    static PDO_CONTEXT* Bound(VPort& port) {
        return static_cast<PDO_CONTEXT*>(port.Record().PdoContext);
    }
    // Puts `bytes` into the receive ring as the receive path would, starting at `at`.
    static void Receive(VPort& port, ULONG at, const std::string& bytes) {
        PORT_INFO& r = port.Record();
        r.QInGet = at;
        for (char c : bytes) {
            r.QInAddr[at] = static_cast<UCHAR>(c);
            // The index wraps modulo QInSize. Seven bytes from QInSize - 3 fill the last three
            // slots and then slots 0 to 3, leaving QInPut at 4.
            at = (at + 1) % r.QInSize;
        }
        r.QInPut = at;
        // The count is the string's length, so the string must be no longer than QInSize.
        r.QInCount = static_cast<ULONG>(bytes.size());
    }
    // True when the chip's recorded accesses include this exact one. Callers clear the trace first
    // so that only accesses after that point count.
    bool Traced(const RegisterAccess& access) {
        const auto trace = Chip().Trace();
        return std::find(trace.begin(), trace.end(), access) != trace.end();
    }
};

// A name that no enumerated port carries gives no port, leaves the adapter's open count at zero
// and is never reported open.
TEST_F(PortFunctionsTest, OpeningANameNoPortHasStartsNothing) {
    EXPECT_EQ(Manager().Open("COM77"), nullptr);
    EXPECT_EQ(Adapter(adapter_)->OpenPortCount, 0);
    EXPECT_FALSE(Manager().IsOpen("COM77"));
}

TEST_F(PortFunctionsTest, WriteFillsTheRingWithWrapAroundAndReportsWhatDidNotFit) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    std::vector<UCHAR> ring(64);
    // The vector serves as the 64-byte transmit ring, so the test can inspect its contents by
    // index afterwards.
    ASSERT_TRUE(port.Functions().Setup(&r, nullptr, 0, ring.data(), 64));
    ULONG unused = 0;
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 1, 0, &unused));  // hold the data

    // The ring's write index sits near its end with 10 bytes waiting.
    r.QOutGet = 50;
    r.QOutPut = 60;
    r.QOutCount = 10;
    std::vector<UCHAR> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<UCHAR>(i + 1);
    ULONG written = 0;
    // Only 64 - 10 = 54 bytes fit. Bytes 1 to 4 go to slots 60 to 63, bytes 5 to 54 wrap into
    // slots 0 to 49, and the other 46 are refused.
    ASSERT_TRUE(port.Functions().Write(&r, data.data(), 100, &written));
    EXPECT_EQ(written, 54u);
    EXPECT_EQ(r.QOutCount, 64u);
    // (60 + 54) % 64 = 50, which is where QOutGet already sits, so the ring is exactly full.
    EXPECT_EQ(r.QOutPut, (60u + 54u) % 64u);
    // Not fitting all 100 bytes sets bit 0x0100 in CommError, while Write itself still returns
    // success.
    EXPECT_EQ(r.CommError & 0x0100, 0x0100u);
    EXPECT_EQ(ring[63], 4);  // the fourth byte ends the ring, the fifth starts it again
    EXPECT_EQ(ring[0], 5);
    EXPECT_EQ(ring[49], 54);
}

TEST_F(PortFunctionsTest, ReadTakesBytesAcrossTheRingEndAndLeavesTheRest) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    // A, B and C land at the ring's end, and D to G land in slots 0 to 3.
    Receive(port, r.QInSize - 3, "ABCDEFG");
    UCHAR buffer[5] = {};
    ULONG read = 0;
    ASSERT_TRUE(port.Functions().Read(&r, buffer, 5, &read));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, buffer + 5), "ABCDE");
    // Taking five moves Get from QInSize - 3 past the end to slot 2, where F waits.
    EXPECT_EQ(r.QInCount, 2u);
    EXPECT_EQ(r.QInGet, 2u);
    ASSERT_TRUE(port.Functions().Read(&r, buffer, 5, &read));
    EXPECT_EQ(std::string(buffer, buffer + read), "FG");
    // An empty queue is not an error: Read succeeds and reports zero bytes.
    ASSERT_TRUE(port.Functions().Read(&r, buffer, 5, &read));
    EXPECT_EQ(read, 0u);
}

TEST_F(PortFunctionsTest, PendingCommErrorsRefuseReadsUntilClearedOrIgnored) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    Receive(port, 0, "x");
    // With 0x0002 pending, Read fails, sets LastError to 2 and leaves the queued byte where it is.
    r.CommError = 0x0002;
    UCHAR byte = 0;
    ULONG read = 0;
    EXPECT_FALSE(port.Functions().Read(&r, &byte, 1, &read));
    EXPECT_EQ(r.LastError, 2);
    EXPECT_EQ(r.QInCount, 1u);

    ULONG errors = 0;
    ULONG status[3] = {};
    // ClearError hands back the pending bits and resets them. status[1] reports the one byte still
    // waiting, and the read that follows succeeds.
    ASSERT_TRUE(port.Functions().ClearError(&r, status, &errors));
    EXPECT_EQ(errors, 0x0002u);
    EXPECT_EQ(status[1], 1u);
    ASSERT_TRUE(port.Functions().Read(&r, &byte, 1, &read));
    EXPECT_EQ(read, 1u);

    // A new error is pending again. Escape function 20 lets the next read succeed and return the
    // queued byte despite it.
    r.CommError = 0x0008;
    Receive(port, 0, "y");
    ULONG unused = 0;
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 20, 0, &unused));
    ASSERT_TRUE(port.Functions().Read(&r, &byte, 1, &read));
    EXPECT_EQ(byte, 'y');
}

TEST_F(PortFunctionsTest, MissingModemLinesWithTimeOutsRefuseWritesWithTheSmallestTimeOut) {
    // Each case gives the modem status bits that are missing, the three time-outs, and the
    // CommError bits expected after the refused write.
    struct Case {
        UCHAR missing;
        ULONG rls, cts, dsr;
        ULONG errors;
    };
    // When two lines are missing, only the error bit of the smaller time-out is reported. On a tie
    // both are reported, so 0x20 | 0x40 = 0x60.
    const Case cases[] = {
        {0x10, 0, 500, 0, 0x20},    // CTS
        {0x30, 0, 500, 300, 0x40},  // CTS and DSR: DSR's is smaller
        {0x30, 0, 200, 200, 0x60},  // equal time-outs: both
        {0x80, 100, 0, 0, 0x80},    // DCD
    };
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    PDO_CONTEXT* pdo = Bound(port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        r.Dcb.RlsTimeout = c.rls;
        r.Dcb.CtsTimeout = c.cts;
        r.Dcb.DsrTimeout = c.dsr;
        // TimeoutLines marks the timed-out lines. MsrShadow clears the same bits from the upper
        // nibble, so those lines read as absent.
        pdo->TimeoutLines = c.missing;
        r.MsrShadow = static_cast<UCHAR>(~c.missing & 0xF0);
        r.CommError = 0;
        const UCHAR data[3] = {1, 2, 3};
        // written starts at 99 to show that the refused Write sets it to zero.
        ULONG written = 99;
        ASSERT_TRUE(port.Functions().Write(&r, data, 3, &written));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(r.CommError, c.errors);
        EXPECT_EQ(r.QOutCount, 0u);
    }
}

TEST_F(PortFunctionsTest, DirectModeSendsFromTheCallersBuffer) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    ULONG unused = 0;
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 1, 0, &unused));
    // A record whose transmit side was never set up.
    Bound(port)->PortFlags &= ~0x01;
    const UCHAR data[300] = {};
    ULONG written = 0;
    ASSERT_TRUE(port.Functions().Write(&r, data, 300, &written));
    EXPECT_EQ(written, 300u);
    EXPECT_EQ(r.QOutAddr, data);
    EXPECT_EQ(r.QOutSize, 300u);
    EXPECT_EQ(r.QOutCount, 300u);
    EXPECT_EQ(r.CommError, 0u);
    ASSERT_TRUE(port.Functions().Purge(&r, 0));  // before the buffer goes out of scope
}

TEST_F(PortFunctionsTest, DriverQueuesComeFromTheHeapAndGoAtClose) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    // Counting outstanding heap blocks shows that the two queues add exactly two and that Close
    // returns both.
    const auto heap_before = Kernel().VmmHeap().OutstandingCount();
    // Null addresses make the driver allocate the 100-byte input queue and the 50-byte output
    // queue itself, which sets the three low PortFlags bits.
    ASSERT_TRUE(port.Functions().Setup(&r, nullptr, 100, nullptr, 50));
    EXPECT_EQ(Bound(port)->PortFlags & 0x07, 0x07);
    EXPECT_EQ(r.QInSize, 100u);
    EXPECT_EQ(r.QOutSize, 50u);
    ASSERT_TRUE(port.Functions().Setup(&r, nullptr, 200, nullptr, 0));  // resized in place
    EXPECT_EQ(r.QInSize, 200u);
    // There are still only two blocks after the resize, and the output size of zero kept the
    // existing output queue.
    EXPECT_EQ(Kernel().VmmHeap().OutstandingCount(), heap_before + 2);
    // Close frees both driver-owned queues and clears their addresses in the record.
    port.Close();
    EXPECT_EQ(Kernel().VmmHeap().OutstandingCount(), heap_before);
    EXPECT_EQ(r.QInAddr, nullptr);
    EXPECT_EQ(r.QOutAddr, nullptr);
}

TEST_F(PortFunctionsTest, Escape200PeeksAtTheNextByteWithoutTakingIt) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    ULONG peeked = 0;
    // With the receive queue empty there is nothing to peek, so the call fails.
    EXPECT_FALSE(port.Functions().EscapeFunction(&r, 200, 0, &peeked));
    Receive(port, 0, "A");
    // Both peeks return 'A' and the count stays at 1, because the byte is never taken.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(port.Functions().EscapeFunction(&r, 200, 0, &peeked));
        EXPECT_EQ(peeked, static_cast<ULONG>('A'));
    }
    EXPECT_EQ(r.QInCount, 1u);
}

TEST_F(PortFunctionsTest, EscapeFunctionsChangeHandshakeStateAndModemLines) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    PDO_CONTEXT* pdo = Bound(port);
    ULONG out = 7;
    // Each unsupported code fails and sets LastError to -20. Code 10 then succeeds, writes 0 to
    // out and resets LastError.
    for (ULONG unsupported : {8u, 9u, 14u, 201u}) {
        EXPECT_FALSE(port.Functions().EscapeFunction(&r, unsupported, 0, &out));
        EXPECT_EQ(r.LastError, -20);
    }
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 10, 0, &out));
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(r.LastError, 0);

    // Codes 1 and 2 set and clear bit 0x08 of HSFlag. Code 1 is the hold that keeps written data
    // queued in the other tests.
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 1, 0, &out));
    EXPECT_TRUE(pdo->HSFlag & 0x08);
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 2, 0, &out));
    EXPECT_FALSE(pdo->HSFlag & 0x08);

    // The trace is cleared so that Traced sees only the register writes made by the escape calls
    // below.
    Chip().ClearTrace();
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 4, 0, &out));  // RTS off
    const UCHAR mcr = Chip().PeekUart(Uart(0)).mcr;
    EXPECT_EQ(mcr & 0x02, 0);
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 3, 0, &out));  // RTS on
    // RTS on rewrites UART register 4, the MCR, with 0x02 set on top of the value left after RTS
    // off.
    EXPECT_TRUE(Traced(UartWrite(Uart(0), 4, mcr | 0x02)));
    // Break on and off set and clear bit 0x40 in both HSFlag and the UART's LCR.
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 12, 0, &out));  // break on
    EXPECT_TRUE(pdo->HSFlag & 0x40);
    EXPECT_TRUE(Chip().PeekUart(Uart(0)).lcr & 0x40);
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 13, 0, &out));
    EXPECT_FALSE(pdo->HSFlag & 0x40);
    EXPECT_FALSE(Chip().PeekUart(Uart(0)).lcr & 0x40);
}

TEST_F(PortFunctionsTest, PurgingRaisesTheTransmitNotificationOnlyForQueuedData) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    ULONG unused = 0;
    ASSERT_TRUE(port.Functions().EscapeFunction(&r, 1, 0, &unused));
    const UCHAR data[10] = {};
    ULONG written = 0;
    ASSERT_TRUE(port.Functions().Write(&r, data, 10, &written));
    const auto before = port.Notifications(CN_TRANSMIT);
    // Purging the output queue raises CN_TRANSMIT once for the 10 held bytes. The second purge
    // finds the queue empty and raises nothing.
    ASSERT_TRUE(port.Functions().Purge(&r, 0));
    EXPECT_EQ(port.Notifications(CN_TRANSMIT), before + 1);
    EXPECT_EQ(r.QOutCount, 0u);
    ASSERT_TRUE(port.Functions().Purge(&r, 0));
    EXPECT_EQ(port.Notifications(CN_TRANSMIT), before + 1);

    Receive(port, 5, "abc");
    SetNotifyBits(Bound(port), kReceiveNotified);
    // Purge code 1 empties the receive queue, moves QInGet from 5 back to 0 and clears the
    // receive-notified bit set just before.
    ASSERT_TRUE(port.Functions().Purge(&r, 1));
    EXPECT_EQ(r.QInCount, 0u);
    EXPECT_EQ(r.QInGet, 0u);
    EXPECT_FALSE(NotifyBitsSet(Bound(port), kReceiveNotified));
}

TEST_F(PortFunctionsTest, EventNotificationFiresAtOnceForPendingEventsOfTheMask) {
    // The counter is static so that the capture-free lambda can convert to the PNOTIFY_PROC
    // function pointer and still count calls.
    static int calls;
    calls = 0;
    const PNOTIFY_PROC count = [](PORT_INFO*, ULONG, ULONG code, ULONG) {
        if (code == CN_EVENT) ++calls;
    };
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    // Event 0x0004 is already pending before notification is enabled.
    r.DetectedEvents = 0x0004;
    ASSERT_TRUE(port.Functions().SetEventMask(&r, 0x0001, nullptr));
    ASSERT_TRUE(port.Functions().EnableNotification(&r, count, 0));
    EXPECT_EQ(calls, 0);  // 0x0004 is outside the mask
    // Once the mask includes 0x0004, enabling notification fires CN_EVENT at once, exactly one
    // call.
    ASSERT_TRUE(port.Functions().SetEventMask(&r, 0x0005, nullptr));
    ASSERT_TRUE(port.Functions().EnableNotification(&r, count, 0));
    EXPECT_EQ(calls, 1);
    ULONG events = 0;
    // Querying with 0x0004 returns that pending bit and removes it from DetectedEvents.
    ASSERT_TRUE(port.Functions().GetEventMask(&r, 0x0004, &events));
    EXPECT_EQ(events, 0x0004u);
    EXPECT_EQ(r.DetectedEvents, 0u);
}

TEST_F(PortFunctionsTest, QueueSizesOfZeroLeaveThePortTheQueuesItHas) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    // Sizes of zero keep the queues the port already has. The loopback write and read below show
    // that they still work.
    ASSERT_TRUE(port.SetupQueues(0, 0));
    // 0x1B written to the MCR includes 0x10, the 16550 loopback bit, so transmitted bytes come
    // back on the receive side.
    ULONG loop = 0x1B;
    ULONG count = 0;
    ASSERT_TRUE(
        port.Functions().DeviceIOCtl(&r, IOCTL_SERIAL_SET_MCR, &loop, 4, nullptr, 0, &count));
    const UCHAR data[2] = {'o', 'k'};
    ASSERT_TRUE(port.Functions().Write(&r, data, 2, &count));
    // Running the kernel lets the simulated chip carry the bytes round the loop before the read.
    Kernel().RunFor(20);
    UCHAR back[4] = {};
    ASSERT_TRUE(port.Functions().Read(&r, back, sizeof(back), &count));
    EXPECT_EQ(std::string(back, back + count), "ok");
}

TEST_F(PortFunctionsTest, ReceiveNotificationComesOncePerFillUpFromEmpty) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    ULONG loop = 0x1B;
    ULONG count = 0;
    ASSERT_TRUE(
        port.Functions().DeviceIOCtl(&r, IOCTL_SERIAL_SET_MCR, &loop, 4, nullptr, 0, &count));
    const auto before = port.Notifications(CN_RECEIVE);
    const UCHAR data[4] = {'a', 'b', 'c', 'd'};
    UCHAR back[8] = {};
    // Each round writes two pairs. Only the first pair, arriving into an empty queue, raises
    // CN_RECEIVE, and reading all four empties the queue for the next round.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(port.Functions().Write(&r, data, 2, &count));
        Kernel().RunFor(20);
        ASSERT_TRUE(port.Functions().Write(&r, data + 2, 2, &count));
        Kernel().RunFor(20);
        EXPECT_EQ(port.Notifications(CN_RECEIVE), before + round);  // not again for "cd"
        ASSERT_TRUE(port.Functions().Read(&r, back, sizeof(back), &count));
        EXPECT_EQ(count, 4u);
    }
}

TEST_F(PortFunctionsTest, CallbackTriggersAreClampedToTheQueues) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    PDO_CONTEXT* pdo = Bound(port);
    auto routine = [](PORT_INFO*, ULONG, ULONG, ULONG) {};
    // A trigger above QInSize is clamped to QInSize.
    ASSERT_TRUE(port.Functions().SetReadCallBack(&r, r.QInSize + 1, routine, 0));
    EXPECT_EQ(pdo->ReadTrigger, r.QInSize);
    // A null routine turns the read trigger off as 0xFFFFFFFF, whatever count is given.
    ASSERT_TRUE(port.Functions().SetReadCallBack(&r, 5, nullptr, 0));
    EXPECT_EQ(pdo->ReadTrigger, 0xFFFFFFFFu);
    // With a routine, a write trigger of 0xFFFFFFFF becomes 0, and one above QOutSize is clamped
    // to QOutSize.
    ASSERT_TRUE(port.Functions().SetWriteCallBack(&r, 0xFFFFFFFF, routine, 0));
    EXPECT_EQ(pdo->WriteTrigger, 0u);
    ASSERT_TRUE(port.Functions().SetWriteCallBack(&r, r.QOutSize + 1, routine, 0));
    EXPECT_EQ(pdo->WriteTrigger, r.QOutSize);
    EXPECT_TRUE(pdo->NotifyState & 0x02);  // the empty queue is already below the trigger
}

TEST_F(PortFunctionsTest, ModemStatusCarriesOnlyTheLineStates) {
    // The peer drives CTS and DCD on UART 0, and RunFor(10) lets the port pick up the change.
    auto peer = Chip().AttachTestPeer(Uart(0));
    VPort& port = OpenRecord(0);
    peer->SetCts(true);
    peer->SetDcd(true);
    Kernel().RunFor(10);
    ULONG status = 0;
    ASSERT_TRUE(port.Functions().GetModemStatus(&port.Record(), &status));
    // 0x90 is CTS (0x10) plus DCD (0x80), with no lower-nibble bits; the shadow's upper nibble
    // matches.
    EXPECT_EQ(status, 0x90u);
    EXPECT_EQ(port.Record().MsrShadow & 0xF0, 0x90);
}

TEST_F(PortFunctionsTest, AClosedPortRefusesDataAndRegisterFunctions) {
    VPort& port = OpenRecord(0);
    PORT_INFO& r = port.Record();
    // The record and the function table stay in scope past Close, so their functions can be called
    // on the closed port.
    const PORT_FUNCTIONS& f = port.Functions();
    port.Close();
    // Close unbinds the record. After that, the data and register functions below fail, while
    // GetState still succeeds from the record's DCB.
    EXPECT_EQ(Port(0)->PortInfo, nullptr);
    UCHAR byte = 0;
    ULONG count = 0;
    DCB dcb = r.Dcb;
    EXPECT_FALSE(f.Write(&r, &byte, 1, &count));
    EXPECT_FALSE(f.Read(&r, &byte, 1, &count));
    EXPECT_FALSE(f.TransmitChar(&r, 'x'));
    EXPECT_FALSE(f.EscapeFunction(&r, 1, 0, &count));
    EXPECT_FALSE(f.GetModemStatus(&r, &count));
    EXPECT_FALSE(f.SetState(&r, &dcb, 0xFFFFFFFF));
    EXPECT_TRUE(f.GetState(&r, &dcb));
}

}  // namespace
}  // namespace usbqsd::testing
