// The rules of the loggers' memory map: CRC, calendar digits, ROM names and the two
// register decoders.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "zmt2/logger/bcd.h"
#include "zmt2/logger/crc16.h"
#include "zmt2/logger/register_decoder.h"
#include "zmt2/logger/rom_text.h"
#include "zmt2/logger/text_format.h"

namespace {

using zmt2::ChipKind;

// Views the characters as bytes without copying, so the text must outlive the span; the tests pass
// literals.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, IsTheOneWireCrcAndItsComplementEndsAtTheResidue) {
    // 0xBB3D is the standard check value of this CRC-16 over the ASCII digits 1 to 9.
    EXPECT_EQ(zmt2::Crc16(0, Bytes("123456789")), 0xBB3D);
    const std::array<std::uint8_t, 4> frame{0xA5, 0x00, 0x02, 0x7F};
    // The complement is appended low byte first, and running the CRC over the frame and then the
    // complement must end at kCrc16Residue.
    const std::uint16_t crc = static_cast<std::uint16_t>(~zmt2::Crc16(0, frame));
    std::uint16_t check = zmt2::Crc16(0, frame);
    check = zmt2::Crc16(check, static_cast<std::uint8_t>(crc & 0xFF));
    check = zmt2::Crc16(check, static_cast<std::uint8_t>(crc >> 8));
    EXPECT_EQ(check, zmt2::kCrc16Residue);
    // Two more zero bytes move the result away from the residue, so the check holds only at the
    // frame's end.
    EXPECT_NE(zmt2::Crc16(zmt2::Crc16(check, 0), 0), zmt2::kCrc16Residue);
}

TEST(Bcd, TwoDigitsPerByte) {
    // Each nibble is one digit, high × 10 + low, so 0x1F decodes as 1 × 10 + 15 = 25.
    EXPECT_EQ(zmt2::FromBcd(0x59), 59);
    EXPECT_EQ(zmt2::FromBcd(0x1F), 25);  // what a register that is no BCD decodes to
    for (int n = 0; n < 100; ++n) EXPECT_EQ(zmt2::FromBcd(zmt2::ToBcd(n)), n);
    EXPECT_EQ(zmt2::ToBcd(47), 0x47);
}

TEST(LoggerDayOfWeek, AgreesWithTheCalendarFrom2000To2099) {
    const zmt2::DateTime first = zmt2::EncodeDateTime({2000, 1, 1});
    const zmt2::DateTime last = zmt2::EncodeDateTime({2099, 12, 31});
    // Covers every day of the century; ASSERT stops at the first mismatch instead of reporting
    // thousands, and the logger gets only the last two year digits.
    for (zmt2::DateTime day = first; day <= last; day += 1.0) {
        const zmt2::CalendarTime date = zmt2::DecodeDateTime(day);
        ASSERT_EQ(zmt2::LoggerDayOfWeek(date.Day, date.Month, date.Year % 100),
                  zmt2::DayOfWeek(day))
            << date.Year << "-" << date.Month << "-" << date.Day;
    }
    // Saturday 7 and Thursday 5 show the numbering runs from 1 = Sunday to 7 = Saturday.
    EXPECT_EQ(zmt2::LoggerDayOfWeek(1, 1, 0), 7);    // Saturday
    EXPECT_EQ(zmt2::LoggerDayOfWeek(29, 2, 24), 5);  // Thursday
}

TEST(RomText, NamesTheLoggerAndItsCaption) {
    const platform::onewire::RomWords rom{0x41, 0x34, 0xAB, 0x12, 0x00, 0x00, 0x00, 0x5A};
    // Word 7 comes first, then word 0, then words 6 down to 1 as hex pairs: 00 00 00 12 AB 34.
    EXPECT_EQ(zmt2::RomText(rom), "5A 41 00000012AB34");
    // Captions use the last six digits of that serial and the sensor range of the kind, and DS1923
    // adds the humidity range.
    const std::pair<ChipKind, std::string> captions[] = {
        {ChipKind::Family21, "Термограф 12AB34 (-40...+85°C)"},
        {ChipKind::DS1922L, "Термограф 12AB34 (-40...+85°C)"},
        {ChipKind::DS1922T, "Термограф 12AB34 (0...+125°C)"},
        {ChipKind::DS1923, "Термограф 12AB34 (-40...+85°C, 0...100%)"},
    };
    for (const auto& [kind, caption] : captions) {
        EXPECT_EQ(zmt2::LoggerCaption(rom, kind), caption);
    }
}

TEST(DecodeFamily21Registers, ClockThresholdsAndMissionWithTheCorrection) {
    // Traced from the expectations: thresholds sit at bytes 11 and 12, the rate at 13, control at
    // 14, the current temperature at 17 and the start delay at 18 to 19, low byte first. Status is
    // at 20 and the mission start runs from 21. The two sample counters take three bytes each, low
    // byte first, from 26 and 29.
    std::array<std::uint8_t, 32> page{0x07, 0x45, 0x53, 0xFD, 0x05, 0x81, 0x17, 0,
                                      0,    0,    0,    0x32, 0xAA, 10,   0x08, 0,
                                      0,    0x64, 0x34, 0x12, 0x20, 0x05, 0x49, 0x05,
                                      0x81, 0x17, 0x01, 0x02, 0x03, 0xFF, 0xFF, 0x00};
    zmt2::LoggerState state;
    state.CurrentDevice.Correction = 1.5f;
    // Preset to 9 so that the expected 0 shows the decoder writes the mission second rather than
    // leaving it.
    state.MissionStartSecond = 9;
    zmt2::DecodeFamily21Registers(state, page);

    EXPECT_EQ((std::array{state.ClockSecond, state.ClockMinute, state.ClockHour, state.ClockDay,
                          state.ClockMonth, state.ClockYear}),
              (std::array{7, 45, 13, 5, 1, 17}));
    EXPECT_EQ(state.ClockWeekday, 5);
    EXPECT_EQ(state.LowAlarmT, -13);  // -15 + 1.5, truncated
    // 0xAA = 170 gives 170 / 2 - 40 + 1.5 = 46.5, cut to 46, and the current temperature 0x64
    // gives 50 - 40 + 1.5 = 11.5.
    EXPECT_EQ(state.HighAlarmT, 46);
    EXPECT_EQ(state.SampleRate, 10);
    EXPECT_EQ(state.Type0Control, 0x08);
    EXPECT_FLOAT_EQ(state.CurrentT, 11.5f);
    EXPECT_EQ(state.StartDelay, 0x1234);
    EXPECT_EQ(state.Type0Status, 0x20);
    EXPECT_EQ(
        (std::array{state.MissionStartSecond, state.MissionStartMinute, state.MissionStartHour,
                    state.MissionStartDay, state.MissionStartMonth, state.MissionStartYear}),
        (std::array<std::uint8_t, 6>{0, 5, 9, 5, 1, 17}));
    EXPECT_EQ(state.MissionSamples, 0x030201);
    EXPECT_EQ(state.DeviceSamples, 0xFFFF);
}

// The configuration code comes first, so the thresholds of the same image already use
// the DS1922T scale.
TEST(DecodeFamily41Registers, TheConfigurationCodeSetsTheScaleOfTheSameImage) {
    std::array<std::uint8_t, 64> image{};
    const std::uint8_t registers[] = {0x30, 0x15, 0x10, 0x29, 0x02, 0x24, 0x0A, 0x00,
                                      0x02, 0xFC, 0x31, 0xCD, 0x00, 0x52, 0x00, 0x80,
                                      3,    3,    1,    0x1F, 0x01, 0x02, 0x10, 0x27,
                                      0x01, 0x05, 0x06, 0x07, 0x08, 0x09, 0x26};
    std::copy(std::begin(registers), std::end(registers), image.begin());
    // The counters start at 0x20. Bytes 0x88 0x13 0x00 give 5000 mission samples and 0x00 0x00
    // 0x01 give 65536. Byte 0x26, 0x60 here, is the configuration code.
    const std::uint8_t counters[] = {0x88, 0x13, 0x00, 0x00, 0x00, 0x01, 0x60};
    std::copy(std::begin(counters), std::end(counters), image.begin() + 0x20);

    zmt2::LoggerState state;
    // Preset to DS1923 with a humidity of 7, so the results show the code overrides the type and a
    // DS1922T leaves humidity alone.
    state.ChipType = ChipKind::DS1923;
    state.CurrentH = 7.0f;
    zmt2::DecodeFamily41Registers(state, image);

    EXPECT_EQ(state.ChipType, ChipKind::DS1922T);
    EXPECT_EQ(state.RegisterImage, image);
    EXPECT_EQ((std::array{state.ClockSecond, state.ClockMinute, state.ClockHour, state.ClockDay,
                          state.ClockMonth, state.ClockYear}),
              (std::array{30, 15, 10, 29, 2, 24}));
    EXPECT_EQ(state.ClockWeekday, 5);  // 29 February 2024, a Thursday
    EXPECT_EQ(state.SampleRate, 10);
    // On the DS1922T scale an alarm byte b means b / 2 - 1, so 0x02 → 0 and 0xFC = 252 → 125, and
    // the current temperature 0x5200 reads 40 °C.
    EXPECT_EQ(state.LowAlarmT, 0);
    EXPECT_EQ(state.HighAlarmT, 125);
    EXPECT_EQ(state.LowAlarmH, 0);
    EXPECT_EQ(state.HighAlarmH, 99);
    EXPECT_FLOAT_EQ(state.CurrentT, 40.0f);
    EXPECT_FLOAT_EQ(state.CurrentH, 7.0f);  // no humidity sensor
    EXPECT_EQ((std::array{state.TempAlarmEnable, state.DataAlarmEnable, state.RtcControl,
                          state.MissionControl, state.AlarmStatus, state.GeneralStatus}),
              (std::array<std::uint8_t, 6>{3, 3, 1, 0x1F, 0x01, 0x02}));
    EXPECT_EQ(state.StartDelay, 10000);
    EXPECT_EQ(
        (std::array{state.MissionStartSecond, state.MissionStartMinute, state.MissionStartHour,
                    state.MissionStartDay, state.MissionStartMonth, state.MissionStartYear}),
        (std::array<std::uint8_t, 6>{5, 6, 7, 8, 9, 26}));
    EXPECT_EQ(state.MissionSamples, 5000);
    EXPECT_EQ(state.DeviceSamples, 65536);

    // A DS1923 converts its humidity at the temperature just read; an unknown code keeps
    // the type.
    image[0x26] = 0x20;
    zmt2::DecodeFamily41Registers(state, image);
    EXPECT_EQ(state.ChipType, ChipKind::DS1923);
    // On the DS1923 scale, b / 2 - 41, the same 0x02 gives -40 and 0x5200 gives 0 °C.
    EXPECT_EQ(state.LowAlarmT, -40);
    EXPECT_FLOAT_EQ(state.CurrentT, 0.0f);
    EXPECT_NEAR(state.CurrentH, 46.8282f, 1e-3);
    // 0x77 is no known code, so the type stays the DS1923 set by the previous decode.
    image[0x26] = 0x77;
    zmt2::DecodeFamily41Registers(state, image);
    EXPECT_EQ(state.ChipType, ChipKind::DS1923);
}

}  // namespace
