// Characters take the time the programmed rate and frame format give them: through a
// loopback plug, through the UART's internal loopback, and back-pressure on bulk OUT.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/usbsim/tests/chip_fixture.h"

namespace platform::usbsim::testing {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

struct RateCase {
    const char* name;
    int clock_register;  // device register written first, with `clock_value`
    std::uint8_t clock_value;
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::vector<std::pair<std::int64_t, std::size_t>> received_by_tick;
};

void PrintTo(const RateCase& rate, std::ostream* out) {
    *out << rate.name;
}

class RateTest : public ChipTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, LoopbackPlugCarriesBytesAtTheProgrammedRate) {
    const RateCase& c = GetParam();
    WriteDevice(c.clock_register, c.clock_value);
    ProgramLine(1, c.divisor, c.lcr);
    ASSERT_TRUE(chip_.AttachLoopbackPlug(1));
    const std::vector<std::uint8_t> sent = Pattern(96);
    Send(1, sent);

    std::vector<std::uint8_t> received;
    std::int64_t now = 0;
    for (const auto& [tick, expected] : c.received_by_tick) {
        clock_.Advance(tick - now);
        now = tick;
        const std::vector<std::uint8_t> more = Receive(1);
        received.insert(received.end(), more.begin(), more.end());
        EXPECT_EQ(received.size(), expected) << "at tick " << tick;
    }
    const std::uint8_t mask = static_cast<std::uint8_t>(0xFF >> (3 - (c.lcr & 0x03)));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i], sent[i] & mask) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RateTest,
    ::testing::Values(
        // 10 bits of 1/9600 s: 1.0417 ms a character.
        RateCase{"Rate9600_8N1", 0, 0x00, 12, 0x03, {{1, 0}, {10, 9}, {50, 48}, {100, 96}}},
        // 1 + 8 + parity + 2 stop bits at 19200: 0.625 ms.
        RateCase{"Rate19200_8E2", 0, 0x00, 6, 0x1B | 0x04, {{10, 16}, {50, 80}, {60, 96}}},
        // 1 + 5 + 1.5 stop bits at 1200: 6.25 ms.
        RateCase{"Rate1200_5N15", 0, 0x00, 96, 0x04, {{6, 0}, {7, 1}, {50, 8}, {600, 96}}},
        // Clock field 0x70: 3 Mbit/s at divisor 1, the whole pattern within a millisecond.
        RateCase{"Rate3M_8N1", 0, 0x70, 1, 0x03, {{1, 96}}},
        // Clock select field 2 of the first port: 6 Mbit/s; divisor 600 gives 10000 bit/s.
        RateCase{"Rate6MSelect", 0x13, 0x02, 600, 0x03, {{0, 0}, {1, 1}, {96, 96}}}),
    [](const auto& info) { return std::string(info.param.name); });

using LineTest = ChipTest;

TEST_F(LineTest, InternalLoopbackCarriesBytesAndModemLinesInside) {
    const std::shared_ptr<TestPeer> peer = chip_.AttachTestPeer(1);
    ProgramLine(1, 12, 0x03);
    WriteUart(1, 4, 0x10 | 0x02 | 0x01);  // loop, RTS, DTR
    Send(1, {1, 2, 3});
    EXPECT_EQ(chip_.NextEventTick(), 2) << "the first character ends at 1.04 ms";
    clock_.Advance(2);
    EXPECT_EQ(Receive(1), std::vector<std::uint8_t>{1});
    clock_.Advance(2);
    EXPECT_EQ(Receive(1), (std::vector<std::uint8_t>{2, 3}));
    EXPECT_EQ(chip_.NextEventTick(), std::nullopt);

    EXPECT_TRUE(peer->Received().empty()) << "nothing leaves the connector";
    EXPECT_FALSE(peer->Rts());
    EXPECT_FALSE(peer->Dtr());
    peer->Send(std::vector<std::uint8_t>{9});
    clock_.Advance(5);
    EXPECT_TRUE(Receive(1).empty()) << "the connector's RX is cut off";
    EXPECT_EQ(ReadUart(1, 6), 0x30 | 0x03) << "CTS and DSR from RTS and DTR, with deltas";

    WriteUart(1, 4, 0x03);  // loop off: the peer sees the lines again
    EXPECT_TRUE(peer->Rts());
    EXPECT_TRUE(peer->Dtr());
}

TEST_F(LineTest, ACharacterThatArrivesWhileTheHostOnlyAsksForTheNextEventWakesTheHost) {
    const std::shared_ptr<TestPeer> peer = chip_.AttachTestPeer(1);
    ProgramLine(1, 12, 0x03);
    EXPECT_EQ(chip_.BulkIn(0x81, 64).status, UsbStatus::Nak);
    peer->Send(std::vector<std::uint8_t>{7});
    int wakes = 0;
    chip_.SetChangeListener([&] { ++wakes; });
    clock_.Advance(2);
    // The character is in by now; nothing more is due, so a host that was not woken would
    // sleep with its read still waiting.
    EXPECT_EQ(chip_.NextEventTick(), std::nullopt);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(Receive(1), std::vector<std::uint8_t>{7});
    EXPECT_EQ(chip_.NextEventTick(), std::nullopt);
    EXPECT_EQ(wakes, 1) << "nothing new, no wake";
}

TEST_F(LineTest, BulkOutTakesWhatTheTransmitBufferHolds) {
    ProgramLine(1, 12, 0x03);
    const std::vector<std::uint8_t> bytes = Pattern(300);
    TransferResult first = chip_.BulkOut(chip::BulkOutEndpoint(1), bytes);
    EXPECT_EQ(first.status, UsbStatus::Ok);
    EXPECT_EQ(first.length, chip::kFifoBytes);
    const std::span rest = std::span(bytes).subspan(first.length);
    EXPECT_EQ(chip_.BulkOut(chip::BulkOutEndpoint(1), rest).status, UsbStatus::Nak);
    clock_.Advance(10);  // nine characters went out
    const TransferResult second = chip_.BulkOut(chip::BulkOutEndpoint(1), rest);
    EXPECT_EQ(second.status, UsbStatus::Ok);
    EXPECT_EQ(second.length, 9u);
    EXPECT_EQ(chip_.PeekUart(1).lsr & 0x60, 0) << "transmitter busy";
}

}  // namespace
}  // namespace platform::usbsim::testing
