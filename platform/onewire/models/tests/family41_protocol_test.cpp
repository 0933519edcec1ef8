// The memory protocol of the family-0x41 loggers, driven as a master drives it.
#include <gtest/gtest.h>

#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

// A variant paired with the configuration byte it shows at 0x226.
struct KindCase {
    LoggerKind kind;
    std::uint8_t configuration;
};

// Members are built in declaration order: the clock exists before the logger that uses it, and the
// logger before the master built on it. Each test gets a fresh set.
class Family41Protocol : public ::testing::TestWithParam<KindCase> {
protected:
    platform::VirtualClock clock;
    std::unique_ptr<LoggerModel> logger = MakeTestLogger(GetParam().kind, clock, Constant(25.0));
    Master master{*logger};
};

// What the program writes at 0x206 to start a mission, period and delay in minutes.
Bytes MissionRegisters(std::uint8_t period, std::uint16_t delay, bool roll_over) {
    // The 19 bytes cover 0x206 to 0x218: the period at 0x206, alarm bytes 2 and 252 at 0x208 and
    // 0x209, the control byte at 0x213 (0x10 for roll-over), and the delay little-endian at 0x216.
    Bytes bytes(19, 0);
    bytes[0] = period;
    bytes[2] = 2;
    bytes[3] = 252;
    bytes[4] = 49;
    bytes[5] = 205;
    bytes[10] = 3;
    bytes[11] = 3;
    bytes[12] = 1;
    bytes[13] = static_cast<std::uint8_t>(0x0F | (roll_over ? 0x10 : 0));
    bytes[16] = static_cast<std::uint8_t>(delay & 0xFF);
    bytes[17] = static_cast<std::uint8_t>(delay >> 8);
    return bytes;
}

// Pages 16 to 18 span 0x200 to 0x25F, so offset 64 is the calibration block at 0x240.
TEST_P(Family41Protocol, RegisterPagesShowTheVariantClockAndFactoryCalibration) {
    const auto registers = master.ReadPages(16, 3);
    ASSERT_TRUE(registers);
    // 2026-03-14 12:00:00, the virtual clock's start.
    EXPECT_EQ(Bytes(registers->begin(), registers->begin() + 6),
              (Bytes{0x00, 0x00, 0x12, 0x14, 0x03, 0x26}));
    EXPECT_EQ((*registers)[0x26], GetParam().configuration);
    EXPECT_EQ((*registers)[0x12], 0x01);  // oscillator running
    EXPECT_EQ((*registers)[0x15], 0x08);  // memory cleared, no mission
    const Bytes calibration{0x3D, 0xA3, 0x3D, 0x80, 0x84, 0xED, 0x84, 0xA0, 0x50, 0x40,
                            0x4A, 0x00, 0x8E, 0xC0, 0x87, 0x40, 0xBD, 0xC0, 0xBC, 0x40};
    EXPECT_EQ(Bytes(registers->begin() + 64, registers->begin() + 84), calibration);

    // After 61 seconds the clock reads 12:01:01, with seconds and minutes both 0x01.
    clock.Advance(61'000);
    EXPECT_EQ(master.ReadByte(0x200), 0x01);
    EXPECT_EQ(master.ReadByte(0x201), 0x01);
}

TEST_P(Family41Protocol, ReadStreamsEveryPageWithItsCrcToTheEndOfMemory) {
    // 384 pages of 32 bytes reach 0x2FFF, so a read of pages 383 and 384 fails.
    EXPECT_TRUE(master.ReadPages(0, 384));
    EXPECT_FALSE(master.ReadPages(383, 2));  // nothing answers past the end
}

TEST_P(Family41Protocol, WritesGoThroughTheScratchpadAndItsAuthorization) {
    ASSERT_TRUE(master.WriteMemory(0x1C0, {15, 0xF0}));
    EXPECT_EQ(master.ReadByte(0x1C0), 15);
    EXPECT_EQ(master.ReadByte(0x1C1), 0xF0);

    // A write that reaches the scratchpad's end is followed by its CRC.
    Bytes frame{0x0F, 0x00, 0x00};
    frame.insert(frame.end(), 32, 0x5A);
    frame.insert(frame.end(), {0xFF, 0xFF});
    const Bytes line = master.Transaction(frame);
    EXPECT_EQ(Crc16(line), 0xB001);
}

TEST_P(Family41Protocol, RefusedCopiesAnswer0xFFAndLeaveMemoryAlone) {
    struct Case {
        const char* what;
        std::uint16_t written_at;
        std::uint16_t copied_to;
        int status_change;
    };
    const Case cases[] = {
        {"another target address", 0x020, 0x040, 0},
        {"another ending offset", 0x020, 0x020, 1},
        {"log memory", 0x1000, 0x1000, 0},
        {"memory that does not exist", 0x400, 0x400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint8_t before = master.ReadByte(c.copied_to);
        master.WriteScratchpad(c.written_at, {0x11, 0x22});
        // Two bytes written at offset o end at (o + 1) % 32, so 0x020 gives 1; a status_change of
        // 1 makes the ending 2, which does not match.
        const auto ending = static_cast<std::uint8_t>(((c.written_at + 1) % 32) + c.status_change);
        EXPECT_EQ(master.CopyScratchpad(c.copied_to, ending), 0xFF);
        EXPECT_EQ(master.ReadByte(c.copied_to), before);
    }
    // An authorization is good for one copy.
    master.WriteScratchpad(0x020, {0x11});
    EXPECT_EQ(master.CopyScratchpad(0x020, 0x00), 0xAA);
    EXPECT_EQ(master.CopyScratchpad(0x020, 0x00), 0xFF);
}

TEST_P(Family41Protocol, MissionLocksRegistersAndRefusesClearAndConversion) {
    master.Command(0x96);
    // As in the program: 0x96, the register write, then 0xCC to start.
    ASSERT_TRUE(master.WriteMemory(0x206, MissionRegisters(1, 1, false)));
    master.Command(0xCC);
    clock.Advance(5 * kMinute);
    const auto running = master.ReadPages(16, 2);
    ASSERT_TRUE(running);
    EXPECT_EQ((*running)[0x15] & 0x0A, 0x02);  // mission running, memory no longer cleared
    EXPECT_EQ((*running)[0x20], 4);            // after a minute's delay, at minutes 2 to 5

    EXPECT_FALSE(master.WriteMemory(0x206, {5, 0}));
    EXPECT_FALSE(master.WriteMemory(0x200, {0x00, 0x00, 0x00}));
    EXPECT_FALSE(master.WriteMemory(0x240, {0x00}));
    EXPECT_TRUE(master.WriteMemory(0x1C0, {3, 0xFC}));  // general memory stays writable
    // The clear command 0x55, even after 0x96, is refused, and both register pages read exactly as
    // before.
    master.Command(0x96);
    master.Command(0x55);
    EXPECT_EQ(master.ReadPages(16, 2), running);

    // Command 0x33 stops the mission and clears running bit 0x02 at 0x215.
    master.Command(0x33);
    EXPECT_EQ(master.ReadByte(0x215) & 0x02, 0);
    // A new mission needs cleared memory first.
    master.Command(0xCC);
    EXPECT_EQ(master.ReadByte(0x215) & 0x02, 0);
    master.Command(0x96);
    // Preceded by 0x96, the start is taken, and the cleared bit 0x08 is down again while the
    // mission runs.
    master.Command(0xCC);
    EXPECT_EQ(master.ReadByte(0x215) & 0x0A, 0x02);
}

TEST_P(Family41Protocol, ReadOnlyRegistersKeepTheirValueInAnAcceptedCopy) {
    Bytes registers = MissionRegisters(10, 0, true);
    // Offsets 6 to 9 and 14 to 15 (0x20C to 0x20F and 0x214 to 0x215) are read-only: the 0x55
    // written there is dropped while the rest of the copy lands.
    for (std::size_t i : {6u, 7u, 8u, 9u, 14u, 15u})
        registers[i] = 0x55;  // latest readings, status
    ASSERT_TRUE(master.WriteMemory(0x206, registers));
    const auto page = master.ReadPages(16, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ((*page)[0x06], 10);
    // 0x1F is control 0x0F plus roll-over 0x10.
    EXPECT_EQ((*page)[0x13], 0x1F);
    EXPECT_EQ((*page)[0x0C], 0x00);
    EXPECT_EQ((*page)[0x15], 0x08);
}

TEST_P(Family41Protocol, PasswordsAreCheckedOnceTurnedOn) {
    // 0xAA at 0x227 turns passwords on; the read password follows at 0x228 to 0x22F and the full
    // password at 0x230 to 0x237.
    Bytes control{0xAA};
    for (std::uint8_t i = 1; i <= 8; ++i) control.push_back(i);    // read password
    for (std::uint8_t i = 11; i <= 18; ++i) control.push_back(i);  // full password
    ASSERT_TRUE(master.WriteMemory(0x227, control));

    EXPECT_FALSE(master.ReadPages(0, 1));
    master.password = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(master.ReadPages(0, 1));
    EXPECT_EQ(master.ReadByte(0x228), 0xFF);  // passwords cannot be read back
    // The read password opens reads only, and writes need the full password.
    EXPECT_FALSE(master.WriteMemory(0x000, {0x42}));
    master.password = {11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_TRUE(master.WriteMemory(0x000, {0x42}));
}

// Each variant's tests are named after its model.
INSTANTIATE_TEST_SUITE_P(Variants, Family41Protocol,
                         ::testing::Values(KindCase{LoggerKind::Ds1922L, 0x40},
                                           KindCase{LoggerKind::Ds1922T, 0x60},
                                           KindCase{LoggerKind::Ds1923, 0x20}),
                         [](const auto& info) { return std::string(ModelName(info.param.kind)); });

}  // namespace
}  // namespace platform::onewire::models::test
