// Injected faults, and loggers leaving and joining the emulated line.
#include <gtest/gtest.h>

#include "platform/onewire/emulated/emulated_line.h"
#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

// Page 17's CRC is spoiled. Page 16 alone still reads, any read taking in page 17 fails as a
// whole, and -1 turns the fault off.
TEST(Faults, BadCrcOnOnePageFailsOnlyReadsThatIncludeIt) {
    platform::VirtualClock clock;
    for (const LoggerKind kind : {LoggerKind::Type0, LoggerKind::Ds1923}) {
        SCOPED_TRACE(std::string(ModelName(kind)));
        auto logger = MakeTestLogger(kind, clock, Constant(20.0));
        Master master(*logger);
        logger->Faults().bad_crc_page = 17;
        EXPECT_TRUE(master.ReadPages(16, 1));
        EXPECT_FALSE(master.ReadPages(16, 2));
        EXPECT_FALSE(master.ReadPages(17, 1));
        logger->Faults().bad_crc_page = -1;
        EXPECT_TRUE(master.ReadPages(16, 2));
    }
}

TEST(Faults, SilentDeviceStopsAnsweringMidFrameUntilTheFaultIsGone) {
    platform::VirtualClock clock;
    auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0));
    Master master(*logger);
    // The model answers 20 bytes, then stays silent. Transaction ANDs each sent byte with the
    // answer, so the 0xFF slots after byte 20 come back exactly as sent.
    logger->Faults().silent_after_bytes = 20;
    // Command 0x69 at 0x0200, eight zero bytes, then twelve 0xFF read slots: 23 bytes in all.
    const Bytes line = master.Transaction(Bytes{0x69, 0x00, 0x02, 0,    0,    0,    0,    0,
                                                0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_NE(Bytes(line.begin() + 11, line.begin() + 20), Bytes(9, 0xFF));  // the clock and rate
    EXPECT_EQ(Bytes(line.begin() + 20, line.end()), Bytes(3, 0xFF));
    EXPECT_FALSE(master.ReadPages(16, 1));
    logger->Faults().silent_after_bytes = -1;
    EXPECT_TRUE(master.ReadPages(16, 1));
}

TEST(Faults, LoggerSurvivesLeavingTheLineMidTransaction) {
    platform::VirtualClock clock;
    std::shared_ptr<LoggerModel> logger = MakeTestLogger(LoggerKind::Ds1923, clock, Constant(20.0));
    EmulatedLine line;
    line.Attach(logger);

    // Match ROM, the logger's ROM, command 0x69 at 0x0200 (page 16), eight zero bytes and 34 0xFF
    // read slots.
    const auto read_page_16 = [&] {
        Bytes frame{kMatchRom};
        frame.insert(frame.end(), logger->RomCode().begin(), logger->RomCode().end());
        frame.insert(frame.end(), {0x69, 0x00, 0x02});
        frame.insert(frame.end(), 8 + 34, 0x00);
        std::fill(frame.end() - 34, frame.end(), 0xFF);
        line.Reset();
        line.TouchBlock(frame);
        // The CRC is seeded over bytes 9 to 11, the command and address only. The 34 read bytes
        // must then bring it to 0xB001.
        const std::uint16_t header = Crc16(std::span(frame).subspan(9, 3));
        return Crc16(std::span(frame).last(34), header) == 0xB001;
    };
    ASSERT_TRUE(read_page_16());

    line.Reset();
    Bytes partial{kMatchRom};
    partial.insert(partial.end(), logger->RomCode().begin(), logger->RomCode().end());
    partial.insert(partial.end(), {0x0F, 0x00, 0x00, 0x42});
    // A frame with command 0x0F is cut off without a reset, leaving the logger in the middle of a
    // transaction.
    line.TouchBlock(partial);
    line.Detach(logger.get());
    EXPECT_FALSE(line.Reset());
    line.Attach(logger);
    // Once reattached, the logger serves a full read again instead of staying stuck in the cut-off
    // frame.
    EXPECT_TRUE(read_page_16());
}

}  // namespace
}  // namespace platform::onewire::models::test
