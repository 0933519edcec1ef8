// The family-0x21 logger: its memory protocol and its missions, on a virtual clock.
#include <gtest/gtest.h>

#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

// Reads the 24-bit little-endian counters, such as the sample count at register offset 0x1A.
std::uint32_t Le24(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
}

// The 8-bit temperature code is (°C + 40) × 2, truncated: 20 °C gives 120, -40 °C gives 0 and 85
// °C gives 250.
std::uint8_t Code(double celsius) {
    return static_cast<std::uint8_t>((celsius + 40.0) * 2.0);
}

class Family21 : public ::testing::Test {
protected:
    // The master is built on the new logger, so the two are replaced together; the fixture's clock
    // stays, and its time carries over.
    void Make(std::unique_ptr<Environment> environment) {
        logger = MakeTestLogger(LoggerKind::Type0, clock, std::move(environment));
        master = std::make_unique<Master>(*logger);
    }

    // Writing 0x40 to control register 0x20E arms the clear, and command 0x3C must follow with no
    // other command in between.
    void ClearMemory() {
        ASSERT_TRUE(master->WriteMemory(0x20E, {0x40}));
        master->Command(0x3C);
    }

    // The program's mission start: clear, control and delay, then thresholds and rate.
    void StartMission(std::uint8_t rate, std::uint16_t delay, bool roll_over, double low = -40.0,
                      double high = 85.0) {
        // Memory is cleared first because a rate starts a mission only on cleared memory. The six
        // bytes fill 0x20E to 0x213: control (0x08 for roll-over), then the delay little-endian at
        // 0x212; the thresholds and the non-zero rate at 0x20D follow.
        ClearMemory();
        ASSERT_TRUE(master->WriteMemory(0x20E, {static_cast<std::uint8_t>(roll_over ? 0x08 : 0x00),
                                                0, 0, 0, static_cast<std::uint8_t>(delay & 0xFF),
                                                static_cast<std::uint8_t>(delay >> 8)}));
        ASSERT_TRUE(master->WriteMemory(0x20B, {Code(low), Code(high), rate}));
    }

    Bytes Registers() { return master->ReadPages(16, 1).value_or(Bytes(32, 0xFF)); }
    Bytes ClockRegisters() {
        const Bytes registers = Registers();
        return Bytes(registers.begin(), registers.begin() + 7);
    }
    bool Running() { return (master->ReadByte(0x214) & 0x20) != 0; }

    platform::VirtualClock clock;
    std::unique_ptr<LoggerModel> logger;
    std::unique_ptr<Master> master;
};

TEST_F(Family21, ClockRegistersCountWithTheirOwnWeekdayAndStopWithTheOscillator) {
    Make(Constant(20.0));
    // 2026-03-14 12:00:00 was a Saturday (7).
    EXPECT_EQ(ClockRegisters(), (Bytes{0x00, 0x00, 0x12, 0x07, 0x14, 0x03, 0x26}));

    // The clock is set to 23:59:58 with weekday 5 on 31 December 2026. Two seconds later every
    // field rolls over, and the weekday steps from the written 5 to 6.
    ASSERT_TRUE(master->WriteMemory(0x200, {0x58, 0x59, 0x23, 0x05, 0x31, 0x12, 0x26}));
    clock.Advance(2'000);
    EXPECT_EQ(ClockRegisters(), (Bytes{0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x27}));

    // With 0x80 in the control register the oscillator stops, so three minutes pass with minutes
    // still at 0; once the bit is cleared, one minute makes it 1.
    ASSERT_TRUE(master->WriteMemory(0x20E, {0x80}));
    clock.Advance(3 * kMinute);
    EXPECT_EQ(master->ReadByte(0x201), 0x00);
    ASSERT_TRUE(master->WriteMemory(0x20E, {0x00}));
    clock.Advance(kMinute);
    EXPECT_EQ(master->ReadByte(0x201), 0x01);
}

TEST_F(Family21, ClearMemoryWorksOnlyRightAfterTheEnableBitWasWritten) {
    Make(Constant(20.0));
    StartMission(1, 0, false);
    clock.Advance(2 * kMinute);
    ASSERT_TRUE(master->WriteMemory(0x214, {0x00}));  // stop
    ASSERT_EQ(Registers()[0x1A], 2);

    master->Command(0x3C);
    EXPECT_EQ(Registers()[0x1A], 2);
    ASSERT_TRUE(master->WriteMemory(0x20E, {0x40}));
    master->ReadPages(0, 1);  // another command in between disarms it
    master->Command(0x3C);
    EXPECT_EQ(Registers()[0x1A], 2);

    ClearMemory();
    const Bytes registers = Registers();
    EXPECT_EQ(registers[0x1A], 0);
    EXPECT_EQ(registers[0x14] & 0x40, 0x40);
    EXPECT_EQ(registers[0x0E] & 0x40, 0);  // the enable bit is spent
}

TEST_F(Family21, NonZeroRateStartsAMissionOnlyOnClearedMemory) {
    Make(Constant(20.0));
    StartMission(1, 0, false);
    EXPECT_TRUE(Running());
    ASSERT_TRUE(master->WriteMemory(0x214, {0x00}));
    EXPECT_FALSE(Running());
    // The rate 5 written at 0x20D after the stop does not start a mission, because the two samples
    // still in memory mean it is not cleared.
    ASSERT_TRUE(master->WriteMemory(0x20B, {0, 250, 5}));
    EXPECT_FALSE(Running());
}

TEST_F(Family21, MissionLocksRegistersAndIgnoresConversion) {
    // The temperature equals the minutes since the clock's start, so the 12:01 sample reads 1 °C
    // and a conversion at 12:01:30 reads 1.5 °C.
    Make(std::make_unique<ScriptedEnvironment>([](std::int64_t chip_ms) {
        return Conditions{static_cast<double>(chip_ms - StartMinute() * kMinute) / kMinute, 50.0};
    }));
    StartMission(1, 0, false);
    clock.Advance(90'000);  // samples at 12:01 (1 °C) and nothing at 12:01:30

    const struct {
        std::uint16_t address;
        Bytes data;
    } locked[] = {
        {0x200, {0x00}}, {0x20B, {0, 250}}, {0x20D, {5}}, {0x20E, {0x40}}, {0x212, {1, 0}}};
    for (const auto& write : locked) {
        SCOPED_TRACE(write.address);
        EXPECT_FALSE(master->WriteMemory(write.address, write.data));
    }
    EXPECT_TRUE(master->WriteMemory(0x1C0, {10, 0xF5}));

    master->Command(0x44);
    // Command 0x44 leaves 0x211 at the mission's last sample, Code(1.0) = 82. Once the mission is
    // stopped the command converts, giving Code(1.5) = 83.
    EXPECT_EQ(master->ReadByte(0x211), Code(1.0));
    ASSERT_TRUE(master->WriteMemory(0x214, {0x00}));
    master->Command(0x44);
    EXPECT_EQ(master->ReadByte(0x211), Code(1.5));
}

TEST_F(Family21, EventLogHistogramAndLogAreWrittenByTheMissionOnly) {
    Make(Constant(20.0));
    for (const std::uint16_t address : {0x220, 0x240, 0x800, 0x1000}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(master->WriteMemory(address, {0x01}));
    }
}

TEST_F(Family21, DelayCountsDownOnTheMinuteAndTheFirstSampleStampsTheMission) {
    Make(Constant(20.0));
    clock.Advance(30'000);  // 12:00:30
    StartMission(10, 2, false);
    // With a delay of 2 started at 12:00:30, the delay drops to 1 at 12:01:00, only 30 s later, so
    // it counts whole minutes of the clock.
    EXPECT_EQ(master->ReadByte(0x212), 2);
    clock.Advance(30'000);  // 12:01:00
    EXPECT_EQ(master->ReadByte(0x212), 1);
    clock.Advance(kMinute);  // 12:02:00
    EXPECT_EQ(master->ReadByte(0x212), 0);
    EXPECT_EQ(master->ReadByte(0x21A), 0);
    clock.Advance(kMinute + 20 * kMinute);  // first sample at 12:03, then 12:13 and 12:23

    const Bytes registers = Registers();
    // Offsets 0x15 to 0x19 stamp the first sample in BCD: minute 03, hour 12, day 14, month 03,
    // year 26.
    EXPECT_EQ(Bytes(registers.begin() + 0x15, registers.begin() + 0x1A),
              (Bytes{0x03, 0x12, 0x14, 0x03, 0x26}));
    EXPECT_EQ(Le24(registers, 0x1A), 3u);
    EXPECT_EQ(Le24(registers, 0x1D), 3u);
}

TEST_F(Family21, SamplesFeedTheHistogramAndTheOutOfRangeEventLog) {
    // One value per minute from the first sample on; the range is 10 to 30 °C.
    const std::vector<double> script{20, 5, 5, 5, 20, 40, 40, 20, 0, 20, 20, 86};
    Make(std::make_unique<ScriptedEnvironment>([script](std::int64_t chip_ms) {
        const auto minute = static_cast<std::size_t>(chip_ms / kMinute - StartMinute() - 1);
        return Conditions{script[std::min(minute, script.size() - 1)], 50.0};
    }));
    StartMission(1, 0, false, 10.0, 30.0);
    clock.Advance(static_cast<std::int64_t>(script.size()) * kMinute);

    const auto events = master->ReadPages(17, 3);
    ASSERT_TRUE(events);
    // Each entry is four bytes: the 24-bit number (from 1) of the sample that went out of range,
    // then the run's length. Low shows samples 2 to 4 and 9; high, at 0x250, shows samples 6 and 7
    // and sample 12.
    const Bytes low{2, 0, 0, 3, 9, 0, 0, 1, 0, 0, 0, 0};
    const Bytes high{6, 0, 0, 2, 12, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(events->begin(), events->begin() + 12), low);
    EXPECT_EQ(Bytes(events->begin() + 48, events->begin() + 60), high);
    EXPECT_EQ(master->ReadByte(0x214) & 0x06, 0x06);

    const auto histogram = master->ReadPages(64, 4);
    ASSERT_TRUE(histogram);
    const auto count = [&](double celsius) {
        // The histogram at 0x800 holds 16-bit little-endian counts with one bin per four codes, so
        // 20 °C (code 120) falls in bin 30.
        const std::size_t bin = Code(celsius) / 4;
        return (*histogram)[2 * bin] | (*histogram)[2 * bin + 1] << 8;
    };
    EXPECT_EQ(count(20.0), 5);
    EXPECT_EQ(count(5.0), 3);
    EXPECT_EQ(count(40.0), 2);
    EXPECT_EQ(count(85.0), 1);  // 86 °C is beyond the sensor: it reads +85 °C
}

TEST_F(Family21, FullLogWrapsWithRollOverAndStopsLoggingWithout) {
    for (const bool roll_over : {false, true}) {
        SCOPED_TRACE(roll_over ? "roll-over" : "no roll-over");
        // The fixture's clock keeps running across both passes, so the ramp's start minute is
        // taken from the clock's current time.
        const std::int64_t start = StartMinute() + clock.TickMs() / kMinute;
        Make(std::make_unique<ScriptedEnvironment>([start](std::int64_t chip_ms) {
            return Conditions{static_cast<double>((chip_ms / kMinute - start) % 100) * 0.5 - 20.0,
                              50.0};
        }));
        StartMission(1, 0, roll_over);
        clock.Advance(2050 * kMinute);  // samples at minutes 1 to 2050

        // Page 128 is the log at 0x1000, holding one code per sample in 2048 slots. Without
        // roll-over, slot 0 keeps sample 1 at -19.5 °C, and the count still reaches 2050.
        const auto log = master->ReadPages(128, 1);
        ASSERT_TRUE(log);
        // Sample 1 was taken at minute 1, sample 2049 (slot 0 after wrapping) at minute 2049.
        EXPECT_EQ((*log)[0], Code(roll_over ? (2049 % 100) * 0.5 - 20.0 : 0.5 - 20.0));
        EXPECT_EQ(Le24(Registers(), 0x1A), 2050u);
    }
}

}  // namespace
}  // namespace platform::onewire::models::test
