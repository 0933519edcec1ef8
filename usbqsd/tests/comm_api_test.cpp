// Programs on the communications API: line settings down to the chip's registers, bytes
// through the chip's internal loopback, time-outs, flow control both ways, events, modem
// lines and properties, and a port that goes away while open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/usbsim/register_trace.h"
#include "usbqsd/portfns.h"
#include "usbqsd/tests/comm_fixture.h"

namespace usbqsd::testing {
namespace {

using namespace platform::commapi;
using platform::commapi::HANDLE;
using DCB = platform::commapi::DCB;
using platform::usbsim::RegisterAccess;
using platform::usbsim::UartWrite;

// Adds helpers that wrap the call sequences most tests repeat, so each test body shows only what
// it checks.
class CommApiTest : public CommTest {
protected:
    // Opens port 0 at 115200 8N1 with the given changes and read time-outs.
    HANDLE OpenPort(void (*change)(DCB&) = nullptr, COMMTIMEOUTS timeouts = {0, 0, 1000, 0, 0}) {
        // Reads the port's current DCB first, so only the baud rate and the caller's change differ
        // from what the port already holds. The default time-outs {0, 0, 1000, 0, 0} give every
        // read a flat 1000 ms total, with no interval or per-byte term.
        HANDLE file = OpenFile(0);
        DCB dcb;
        EXPECT_TRUE(api_->GetCommState(file, &dcb));
        dcb.BaudRate = 115200;
        // The change runs after the rate is set, so a caller may override the rate as well.
        if (change != nullptr) change(dcb);
        EXPECT_TRUE(api_->SetCommState(file, dcb));
        EXPECT_TRUE(api_->SetCommTimeouts(file, timeouts));
        return file;
    }
    // Loops the UART back on itself inside the chip.
    void LoopInternally(HANDLE file) {
        // 0x1B is sent as the whole modem control value. The control codes test writes the same
        // value and reads CTS, DSR and DCD following RTS, DTR and OUT2, so bytes written here come
        // straight back as received bytes.
        const DWORD mcr = 0x1B;
        DWORD returned = 0;
        // ASSERT in a void helper returns only from the helper, so the calling test carries on
        // after a failure here.
        ASSERT_TRUE(
            api_->DeviceIoControl(file, IOCTL_SERIAL_SET_MCR, &mcr, 4, nullptr, 0, &returned));
    }
    bool Write(HANDLE file, const std::string& text) {
        DWORD written = 0;
        // Succeeds only when one call took the whole string; a partial write counts as a failure.
        return api_->WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written) &&
               written == text.size();
    }
    std::string Read(HANDLE file, DWORD count) {
        // The buffer starts at count bytes and is cut to what ReadFile reported, so a read that
        // times out empty gives an empty string, not count NULs.
        std::string text(count, '\0');
        DWORD read = 0;
        EXPECT_TRUE(api_->ReadFile(file, text.data(), count, &read));
        text.resize(read);
        return text;
    }
    // The UART's writes to the divisor latch, LCR and IER since the last ClearTrace().
    std::vector<RegisterAccess> LineWrites(int uart) {
        std::vector<RegisterAccess> writes;
        // Only registers 0, 1 and 3 of this UART are kept, so writes to other registers and
        // traffic of other UARTs drop out of the comparison.
        for (const RegisterAccess& a : Chip().Trace()) {
            if (a.op == RegisterAccess::Op::Write && a.uart == uart &&
                (a.reg == 0 || a.reg == 1 || a.reg == 3)) {
                writes.push_back(a);
            }
        }
        return writes;
    }
    static std::string Text(const std::vector<std::uint8_t>& bytes) {
        // Returns received bytes as a string, so EXPECT_EQ failures print them readably.
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(CommApiTest, LineSettingsReachTheUartInTheDesignedOrder) {
    // Each case gives the settings to apply, the exact UART writes they must cause, and the rate
    // the chip model must end up at.
    struct Case {
        DWORD rate;
        BYTE bits, parity, stop;
        std::vector<RegisterAccess> writes;  // given the previous case's settings
        std::uint32_t baud;
    };
    // Both cases use one handle, so the second case's expected writes start from the first case's
    // 115200 7E2, not from a fresh chip.
    HANDLE file = OpenFile(0);
    const int u = Uart(0);
    // Each sequence has seven writes. IER goes to 0, then the new LCR is written, then the same
    // LCR with 0x80 added (0x1E to 0x9E, 0x03 to 0x83) opens the divisor latch. Next come the
    // divisor low byte and, on register 1 while the latch is open, its high byte 0x00. The plain
    // LCR closes the latch, and IER goes back to 0x0C last. The divisor 0x0C is twelve times 0x01,
    // as 9600 is a twelfth of 115200.
    const Case cases[] = {
        // From the 9600 8N1 of a fresh chip: the line format, then the divisor under it.
        {115200,
         7,
         EVENPARITY,
         TWOSTOPBITS,
         {UartWrite(u, 1, 0x00), UartWrite(u, 3, 0x1E), UartWrite(u, 3, 0x9E),
          UartWrite(u, 0, 0x01), UartWrite(u, 1, 0x00), UartWrite(u, 3, 0x1E),
          UartWrite(u, 1, 0x0C)},
         115200},
        {9600,
         8,
         NOPARITY,
         ONESTOPBIT,
         {UartWrite(u, 1, 0x00), UartWrite(u, 3, 0x03), UartWrite(u, 3, 0x83),
          UartWrite(u, 0, 0x0C), UartWrite(u, 1, 0x00), UartWrite(u, 3, 0x03),
          UartWrite(u, 1, 0x0C)},
         9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        DCB dcb;
        ASSERT_TRUE(api_->GetCommState(file, &dcb));
        dcb.BaudRate = c.rate;
        dcb.ByteSize = c.bits;
        dcb.Parity = c.parity;
        // fParity follows Parity, so the even-parity case turns checking on and the no-parity case
        // turns it off.
        dcb.fParity = c.parity != NOPARITY;
        dcb.StopBits = c.stop;
        // The trace is cleared right before SetCommState, so LineWrites sees only the writes this
        // one call causes.
        Chip().ClearTrace();
        ASSERT_TRUE(api_->SetCommState(file, dcb));
        EXPECT_EQ(LineWrites(u), c.writes);
        // The chip model's decoded state is checked as well as the raw writes, so a wrong divisor
        // or LCR shows up as a wrong rate or width.
        const auto uart = Chip().PeekUart(u);
        EXPECT_EQ(uart.baud, c.baud);
        EXPECT_EQ(uart.data_bits, c.bits);

        // Reading the settings back through the API checks that the port remembers what was set,
        // not just that it forwarded it.
        DCB back;
        ASSERT_TRUE(api_->GetCommState(file, &back));
        EXPECT_EQ(back.BaudRate, c.rate);
        EXPECT_EQ(back.ByteSize, c.bits);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stop);
    }
    DCB bad;
    ASSERT_TRUE(api_->GetCommState(file, &bad));
    // 76800 must be refused with ERROR_INVALID_PARAMETER rather than rounded to a nearby rate.
    bad.BaudRate = 76800;
    EXPECT_FALSE(api_->SetCommState(file, bad));
    EXPECT_EQ(api_->GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CommApiTest, BytesComeBackThroughTheInternalLoopback) {
    HANDLE file = OpenPort();
    // The loopback is turned on before any write, so the sentence returns as received data. If
    // bytes go missing, OpenPort's 1000 ms total bounds the read.
    LoopInternally(file);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    ASSERT_TRUE(Write(file, text));
    EXPECT_EQ(Read(file, static_cast<DWORD>(text.size())), text);

    // More than the transmit queue holds, in one call: the write waits for room.
    ASSERT_TRUE(api_->SetupComm(file, 4096, 128));
    std::string block(1000, '\0');
    // i * 7 wraps modulo 256 through the char cast, and 7 is odd, so the pattern repeats only
    // every 256 bytes and a dropped or doubled byte shows.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    DWORD written = 0;
    // With a 128-byte transmit queue, one WriteFile of 1000 bytes reporting 1000 written means the
    // call waited for room; it neither failed nor came back short.
    ASSERT_TRUE(api_->WriteFile(file, block.data(), 1000, &written));
    EXPECT_EQ(written, 1000u);
    // All 1000 bytes must be back within the 1000 ms total read time-out.
    EXPECT_EQ(Read(file, 1000), block);
    DWORD errors = 0;
    COMSTAT stat;
    // CE_TXFULL must be clear, showing the write waited instead of overrunning the queue.
    ASSERT_TRUE(api_->ClearCommError(file, &errors, &stat));
    EXPECT_EQ(errors & CE_TXFULL, 0u);
}

TEST_F(CommApiTest, ReadTimeOutsAreHonoured) {
    struct Case {
        const char* what;
        COMMTIMEOUTS timeouts;
        std::string sent;  // through the loopback before the read
        DWORD count;
        std::string expected;
        std::int64_t min_ms, max_ms;
    };
    // Time-outs are listed in the order interval, total per byte, total constant, then the two
    // write fields. For "total per byte", 10 × 5 + 100 gives 150 ms for a 5-byte read. MAXDWORD,
    // 0, 0 returns whatever is queued at once. MAXDWORD, MAXDWORD, 300 waits up to 300 ms for a
    // first byte and returns as soon as any arrive.
    const Case cases[] = {
        {"what is there, at once", {MAXDWORD, 0, 0, 0, 0}, "", 5, "", 0, 0},
        {"total constant", {0, 0, 250, 0, 0}, "", 5, "", 250, 260},
        {"total per byte", {0, 10, 100, 0, 0}, "", 5, "", 150, 160},
        {"first bytes within the constant", {MAXDWORD, MAXDWORD, 300, 0, 0}, "", 5, "", 300, 310},
        {"first bytes that came", {MAXDWORD, MAXDWORD, 300, 0, 0}, "abc", 5, "abc", 0, 300},
        {"interval after the last byte", {20, 0, 0, 0, 0}, "abc", 10, "abc", 0, 300},
        {"all bytes before the total", {0, 0, 1000, 0, 0}, "abcde", 5, "abcde", 0, 1000},
    };
    HANDLE file = OpenPort();
    LoopInternally(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(api_->SetCommTimeouts(file, c.timeouts));
        // Only cases with bytes to send write first. The flush waits until those bytes have left,
        // and 5 ms more lets them loop back into the receive queue before the clock starts.
        if (!c.sent.empty()) {
            ASSERT_TRUE(Write(file, c.sent));
            ASSERT_TRUE(api_->FlushFileBuffers(file));
            Kernel().RunFor(5);
        }
        // clock_ is the simulated clock, so the windows are exact and allow at most 10 ms past the
        // nominal time-out. In the interval case, the three queued bytes come back after 20 ms
        // with no further byte.
        const std::int64_t start = clock_.TickMs();
        EXPECT_EQ(Read(file, c.count), c.expected);
        const std::int64_t elapsed = clock_.TickMs() - start;
        EXPECT_GE(elapsed, c.min_ms);
        EXPECT_LE(elapsed, c.max_ms);
    }
}

TEST_F(CommApiTest, XonXoffFromThePeerHoldsAndReleasesTransmission) {
    // The peer is attached before the port opens, so it is on the line when fOutX takes effect.
    auto peer = Chip().AttachTestPeer(Uart(0));
    HANDLE file = OpenPort([](DCB& dcb) { dcb.fOutX = true; });
    const std::uint8_t xoff = 0x13, xon = 0x11;
    // XOFF goes first and gets 20 ms to arrive, so the write below finds transmission already
    // held.
    peer->Send({&xoff, 1});
    Kernel().RunFor(20);
    ASSERT_TRUE(Write(file, "held"));
    Kernel().RunFor(50);
    // 50 ms is ample for four bytes at 115200, so an empty result means held, not slow.
    EXPECT_EQ(Text(peer->Received()), "");
    peer->Send({&xon, 1});
    Kernel().RunFor(50);
    EXPECT_EQ(Text(peer->Received()), "held");
    // The read waits OpenPort's full 1000 ms before coming back empty.
    EXPECT_EQ(Read(file, 1), "");  // neither flow character reached the queue
}

TEST_F(CommApiTest, XonXoffToThePeerWhenTheReceiveQueueFills) {
    auto peer = Chip().AttachTestPeer(Uart(0));
    HANDLE file = OpenFile(0);
    // A 64-byte receive queue keeps the thresholds small.
    ASSERT_TRUE(api_->SetupComm(file, 64, 64));
    DCB dcb;
    ASSERT_TRUE(api_->GetCommState(file, &dcb));
    dcb.BaudRate = 115200;
    dcb.fInX = true;
    // The XON goes out once the queue is back to 8 bytes or fewer.
    dcb.XonLim = 8;
    dcb.XoffLim = 16;  // XOFF once 48 bytes wait
    ASSERT_TRUE(api_->SetCommState(file, dcb));
    // A MAXDWORD interval with zero totals makes each read return at once with whatever is queued.
    ASSERT_TRUE(api_->SetCommTimeouts(file, {MAXDWORD, 0, 0, 0, 0}));
    // 50 bytes cross the 48-byte mark once, so exactly one XOFF goes out, and 50 still fits the
    // 64-byte queue, so nothing is lost.
    const std::vector<std::uint8_t> data(50, 'z');
    peer->Send(data);
    Kernel().RunFor(50);
    EXPECT_EQ(Text(peer->Received()), "\x13");
    // Reading all 50 takes the queue to 0, under XonLim, so an XON follows within the next 20 ms.
    EXPECT_EQ(Read(file, 50).size(), 50u);
    Kernel().RunFor(20);
    EXPECT_EQ(Text(peer->Received()), "\x13\x11");
}

TEST_F(CommApiTest, RtsCtsHandshakeHoldsAndReleasesBothWays) {
    auto peer = Chip().AttachTestPeer(Uart(0));
    // CTS is raised before the open, so output is not held from the start.
    peer->SetCts(true);
    HANDLE file = OpenFile(0);
    ASSERT_TRUE(api_->SetupComm(file, 64, 64));
    DCB dcb;
    ASSERT_TRUE(api_->GetCommState(file, &dcb));
    dcb.BaudRate = 115200;
    dcb.fOutxCtsFlow = true;
    // RTS follows the receive queue with the same 64/16/8 figures: it drops at 48 queued bytes and
    // rises again at 8 or fewer.
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.XonLim = 8;
    dcb.XoffLim = 16;
    ASSERT_TRUE(api_->SetCommState(file, dcb));
    ASSERT_TRUE(api_->SetCommTimeouts(file, {MAXDWORD, 0, 0, 0, 0}));
    Kernel().RunFor(10);
    EXPECT_TRUE(peer->Rts());

    // Output waits for CTS.
    peer->SetCts(false);
    Kernel().RunFor(20);
    ASSERT_TRUE(Write(file, "wait"));
    Kernel().RunFor(50);
    EXPECT_EQ(Text(peer->Received()), "");
    COMSTAT stat;
    DWORD errors = 0;
    ASSERT_TRUE(api_->ClearCommError(file, &errors, &stat));
    // fCtsHold together with 4 bytes in cbOutQue shows the write was accepted into the queue and
    // held there, not lost.
    EXPECT_TRUE(stat.fCtsHold);
    EXPECT_EQ(stat.cbOutQue, 4u);
    peer->SetCts(true);
    Kernel().RunFor(50);
    EXPECT_EQ(Text(peer->Received()), "wait");

    // Input drops RTS when the queue fills and raises it once read down.
    peer->Send(std::vector<std::uint8_t>(50, 'r'));
    // 50 received bytes pass the 48-byte mark, so RTS must be down.
    Kernel().RunFor(50);
    EXPECT_FALSE(peer->Rts());
    // Asking for 64 returns the 50 queued. RTS is checked right after, with no RunFor between, so
    // the read itself raised RTS when it emptied the queue.
    EXPECT_EQ(Read(file, 64).size(), 50u);
    EXPECT_TRUE(peer->Rts());
}

TEST_F(CommApiTest, EventsOfTheMaskEndTheWait) {
    HANDLE file = OpenPort();
    LoopInternally(file);
    DWORD events = 0;
    // Without a mask, WaitCommEvent fails at once with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(api_->WaitCommEvent(file, &events, 100));  // no mask yet
    EXPECT_EQ(api_->GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(api_->SetCommMask(file, EV_RXCHAR));
    // With a mask set but nothing arriving, the 100 ms wait ends as a failure with
    // ERROR_OPERATION_ABORTED.
    EXPECT_FALSE(api_->WaitCommEvent(file, &events, 100));
    EXPECT_EQ(api_->GetLastError(), ERROR_OPERATION_ABORTED);

    ASSERT_TRUE(Write(file, "e"));
    // The looped-back "e" raises EV_RXCHAR, the only event in the mask.
    ASSERT_TRUE(api_->WaitCommEvent(file, &events, 1000));
    EXPECT_EQ(events, EV_RXCHAR);
    // The new mask drops EV_RXCHAR, so "ok!" can end waits only with EV_TXEMPTY once sent and
    // EV_RXFLAG when '!' comes back.
    ASSERT_TRUE(api_->SetCommMask(file, EV_TXEMPTY | EV_RXFLAG));
    DCB dcb;
    ASSERT_TRUE(api_->GetCommState(file, &dcb));
    dcb.EvtChar = '!';
    ASSERT_TRUE(api_->SetCommState(file, dcb));
    ASSERT_TRUE(Write(file, "ok!"));
    DWORD seen = 0;
    // The two events may end one wait together or two waits apart, so they are ORed until both are
    // seen or a wait fails after 1000 ms.
    while (seen != (EV_TXEMPTY | EV_RXFLAG) && api_->WaitCommEvent(file, &events, 1000)) {
        seen |= events;
    }
    EXPECT_EQ(seen, EV_TXEMPTY | EV_RXFLAG);
}

// The calls a terminal program makes besides reads and writes: what was set reads back,
// the modem lines follow DTR and RTS through the chip's internal loopback, a character
// sent ahead of the queue arrives, and the properties tell what the port can do.
TEST_F(CommApiTest, SettingsReadBackModemLinesFollowAndPropertiesTell) {
    HANDLE file = OpenPort();
    LoopInternally(file);
    COMMTIMEOUTS timeouts;
    ASSERT_TRUE(api_->GetCommTimeouts(file, &timeouts));
    // 1000 is OpenPort's default constant, so this checks that the value set reads back.
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
    ASSERT_TRUE(api_->SetCommMask(file, EV_CTS | EV_DSR));
    DWORD mask = 0;
    ASSERT_TRUE(api_->GetCommMask(file, &mask));
    EXPECT_EQ(mask, EV_CTS | EV_DSR);

    // In loopback, DSR follows DTR and CTS follows RTS.
    const struct {
        DWORD function;
        DWORD on, off;
    } lines[] = {{CLRDTR, 0, MS_DSR_ON},
                 {SETDTR, MS_DSR_ON, 0},
                 {CLRRTS, 0, MS_CTS_ON},
                 {SETRTS, MS_CTS_ON, 0}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.function);
        ASSERT_TRUE(api_->EscapeCommFunction(file, line.function));
        DWORD status = 0;
        ASSERT_TRUE(api_->GetCommModemStatus(file, &status));
        // Masking with on | off checks both at once. For CLRDTR, on is 0 and off is MS_DSR_ON, so
        // the DSR bit must read 0.
        EXPECT_EQ(status & (line.on | line.off), line.on);
    }

    ASSERT_TRUE(api_->TransmitCommChar(file, 'x'));
    // The character loops back like any other and is read under the 1000 ms total.
    EXPECT_EQ(Read(file, 1), "x");

    // These queue sizes must come back as dwCurrentRxQueue and dwCurrentTxQueue below.
    ASSERT_TRUE(api_->SetupComm(file, 4096, 256));
    COMMPROP properties{};
    ASSERT_TRUE(api_->GetCommProperties(file, &properties));
    EXPECT_EQ(properties.wPacketLength, sizeof(COMMPROP));
    EXPECT_EQ(properties.dwServiceMask, SP_SERIALCOMM);
    EXPECT_EQ(properties.dwProvSubType, PST_RS232);
    EXPECT_NE(properties.dwSettableBaud & BAUD_9600, 0u);
    EXPECT_NE(properties.dwProvCapabilities & PCF_RTSCTS, 0u);
    EXPECT_EQ(properties.dwCurrentRxQueue, 4096u);
    EXPECT_EQ(properties.dwCurrentTxQueue, 256u);
}

TEST_F(CommApiTest, APortThatGoesAwayFailsItsCallsAndClosesCleanly) {
    HANDLE file = OpenPort();
    // The adapter is unplugged with the handle still open.
    Unplug(adapter_);
    DWORD read = 0;
    char byte = 0;
    EXPECT_FALSE(api_->ReadFile(file, &byte, 1, &read));
    EXPECT_EQ(api_->GetLastError(), ERROR_DEVICE_REMOVED);
    // The first close succeeds even though the device is gone. After it the handle is no longer
    // valid, so a second close fails with ERROR_INVALID_HANDLE.
    EXPECT_TRUE(api_->CloseHandle(file));
    EXPECT_FALSE(api_->CloseHandle(file));
    EXPECT_EQ(api_->GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace usbqsd::testing
