// Missions of the family-0x41 loggers on a virtual clock.
#include <gtest/gtest.h>

#include "platform/onewire/models/family41/family41_sensor.h"
#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

std::uint16_t Be16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t Le24(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
}

// Starts a mission as the program does; `control` is the mission control byte.
void StartMission(Master& master, std::uint8_t period, std::uint16_t delay, std::uint8_t control,
                  std::uint8_t low_alarm = 2, std::uint8_t high_alarm = 252) {
    master.Command(0x96);
    Bytes registers(19, 0);
    registers[0] = period;
    registers[2] = low_alarm;
    registers[3] = high_alarm;
    registers[4] = 49;
    registers[5] = 205;
    registers[10] = 3;
    registers[11] = 3;
    registers[12] = 1;
    registers[13] = control;
    registers[16] = static_cast<std::uint8_t>(delay & 0xFF);
    registers[17] = static_cast<std::uint8_t>(delay >> 8);
    ASSERT_TRUE(master.WriteMemory(0x206, registers));
    master.Command(0xCC);
}

// From 0 °C at the virtual clock's start the temperature rises by 0.5 °C a minute, and
// starts again every 160 minutes, so that samples are told apart.
std::unique_ptr<Environment> Ramp() {
    return std::make_unique<ScriptedEnvironment>([](std::int64_t chip_ms) {
        const std::int64_t minute = chip_ms / kMinute - StartMinute();
        return Conditions{static_cast<double>(minute % 160) * 0.5, 40.0};
    });
}

TEST(Family41Mission, WaitsItsDelayStampsTheFirstSampleAndLogsBothChannels) {
    platform::VirtualClock clock;
    auto logger = MakeTestLogger(LoggerKind::Ds1923, clock, Constant(25.0, 50.0));
    Master master(*logger);
    clock.Advance(30'000);  // 12:00:30
    StartMission(master, 1, 2, 0x0F);

    EXPECT_EQ(master.ReadByte(0x216), 2);
    clock.Advance(kMinute);
    EXPECT_EQ(master.ReadByte(0x216), 1);
    EXPECT_EQ(master.ReadByte(0x220), 0);
    clock.Advance(kMinute + 11 * kMinute);  // first sample at 12:03:00, then ten more

    const auto registers = master.ReadPages(16, 2);
    ASSERT_TRUE(registers);
    EXPECT_EQ(Bytes(registers->begin() + 0x16, registers->begin() + 0x19), (Bytes{0, 0, 0}));
    EXPECT_EQ(Bytes(registers->begin() + 0x19, registers->begin() + 0x1F),
              (Bytes{0x00, 0x03, 0x12, 0x14, 0x03, 0x26}));
    EXPECT_EQ(Le24(*registers, 0x20), 11u);
    EXPECT_EQ(Le24(*registers, 0x23), 11u);

    const auto temperatures = master.ReadPages(128, 1);
    const auto humidities = master.ReadPages(256, 1);
    ASSERT_TRUE(temperatures && humidities);
    EXPECT_NEAR(Be16(*temperatures, 20) / 512.0 - 41.0, 25.0, 0.25);  // eleventh sample
    EXPECT_EQ(Be16(*temperatures, 22), 0);                            // none after it
    const double humidity = Be16(*humidities, 20) * 0.002495085 - 31.2052;
    EXPECT_NEAR(humidity, 50.0, 6.0);  // raw, before the calibration correction
    EXPECT_EQ(Le24(*registers, 0x0C) & 0xFFFF, Be16(*temperatures, 20));
}

TEST(Family41Mission, SensorsErrAsTheFactoryCalibrationSays) {
    const family41::Sensor sensor(family41::kDs1923);
    const auto& cal = family41::kFactoryCalibration;
    EXPECT_NEAR(sensor.TemperatureCode(cal[0] / 512.0 - 41.0), cal[1], 32);
    EXPECT_NEAR(sensor.TemperatureCode(cal[2] / 512.0 - 41.0), cal[3], 32);
    for (std::size_t i : {4u, 6u, 8u}) {
        EXPECT_NEAR(sensor.HumidityCode(cal[i] * 0.002495085 - 31.2052, 25.0), cal[i + 1], 16);
    }
    // The DS1922T's scale starts at 0 °C.
    EXPECT_NEAR(family41::Sensor(family41::kDs1922T).TemperatureCode(40.0) / 512.0 - 1.0, 40.0,
                0.25);
}

TEST(Family41Mission, TemperatureOnlyLogFillsAllEightKilobytes) {
    platform::VirtualClock clock;
    auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Ramp());
    Master master(*logger);
    StartMission(master, 1, 0, 0x0F);  // the humidity bits mean nothing to a DS1922L
    clock.Advance(4097 * kMinute);     // samples at minutes 1 to 4097

    const auto first = master.ReadPages(128, 9);
    const auto second_half = master.ReadPages(256, 1);
    const auto last = master.ReadPages(383, 1);
    ASSERT_TRUE(first && second_half && last);
    EXPECT_EQ(Be16(*second_half, 0), Be16(*first, 2 * (2048 % 160)));  // sample 2048 at 0x2000
    EXPECT_NE(Be16(*last, 30), 0);                                     // sample 4095
    EXPECT_EQ(Le24(*master.ReadPages(17, 1), 0), 4097u);
}

TEST(Family41Mission, FullLogWrapsWithRollOverAndStopsLoggingWithout) {
    for (const bool roll_over : {false, true}) {
        SCOPED_TRACE(roll_over ? "roll-over" : "no roll-over");
        platform::VirtualClock clock;
        auto logger = MakeTestLogger(LoggerKind::Ds1923, clock, Ramp());
        Master master(*logger);
        StartMission(master, 1, 0, static_cast<std::uint8_t>(0x0F | (roll_over ? 0x10 : 0)));
        clock.Advance(2051 * kMinute);  // samples 0 to 2050, at minutes 1 to 2051

        const auto page = master.ReadPages(128, 1);
        ASSERT_TRUE(page);
        // Sample 0 was taken at minute 1 of the ramp (0.5 °C), sample 2048 at minute 2049.
        const double first = Be16(*page, 0) / 512.0 - 41.0;
        EXPECT_NEAR(first, roll_over ? (2049 % 160) * 0.5 : 0.5, 0.25);
        EXPECT_EQ(Le24(*master.ReadPages(17, 1), 0), 2051u);  // measuring went on
    }
}

TEST(Family41Mission, OutOfRangeReadingsSetTheAlarmFlags) {
    struct Case {
        double temperature;
        std::uint8_t flags;
    };
    // Alarm bytes for 20 °C and 30 °C on the DS1922L scale: (t + 41) × 2.
    for (const Case& c : {Case{25.0, 0x00}, Case{35.0, 0x02}, Case{10.0, 0x01}}) {
        SCOPED_TRACE(c.temperature);
        platform::VirtualClock clock;
        auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(c.temperature));
        Master master(*logger);
        StartMission(master, 1, 0, 0x0F, 122, 142);
        clock.Advance(kMinute);
        EXPECT_EQ(master.ReadByte(0x214), c.flags);
    }
}

TEST(Family41Mission, SpeedFactorRunsTheLoggersTimeFaster) {
    platform::VirtualClock clock;
    auto logger = MakeTestLogger(LoggerKind::Ds1923, clock, Constant(20.0), {}, 60.0);
    Master master(*logger);
    StartMission(master, 1, 0, 0x0F);
    clock.Advance(10'000);  // ten minutes of the logger's time, a sample at the end of each
    EXPECT_EQ(master.ReadByte(0x220), 10);
}

}  // namespace
}  // namespace platform::onewire::models::test
