/*
 * Turns the raw register bytes of the two logger families into fields of LoggerState. A
 * family-0x21 page is read by offset within its 32 bytes. A family-0x41 image is read by register
 * address less 0x200 and is also kept whole. Clock and mission-start bytes are BCD, with hour and
 * month masked before decoding. Sample counts and delays are little-endian. For family 0x41 the
 * chip type is set from the configuration code before ConversionOf is called, so the image's
 * temperatures use that type's conversion.
 */
#include "zmt2/logger/register_decoder.h"

#include <algorithm>

#include "zmt2/logger/bcd.h"
#include "zmt2/logger/ds1923.h"

namespace zmt2 {

namespace {

// Works from the last byte down, so bytes[0] ends up least significant: {0x34, 0x12} gives 0x1234.
// An empty span gives 0.
std::uint32_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

// The top two bits are dropped before BCD decoding, leaving the hour digits.
int Hours(std::uint8_t bcd) {
    return FromBcd(bcd & 0x3F);
}

// Only the low five bits are decoded: 0x92 gives 12.
int Month(std::uint8_t bcd) {
    return FromBcd(bcd & 0x1F);
}

// Keeps the low eight bits of the value.
std::uint8_t Byte(int value) {
    return static_cast<std::uint8_t>(value);
}

}  // namespace

void DecodeFamily21Registers(LoggerState& state, std::span<const std::uint8_t, 32> page) {
    // Taken from the chip type already in the state, since this page carries no configuration
    // code.
    const Conversion conversion = ConversionOf(state);
    state.ClockSecond = FromBcd(page[0]);
    state.ClockMinute = FromBcd(page[1]);
    state.ClockHour = Hours(page[2]);
    // The weekday is a plain 0..7 field in the low three bits, not BCD.
    state.ClockWeekday = page[3] & 0x07;
    state.ClockDay = FromBcd(page[4]);
    state.ClockMonth = Month(page[5]);
    state.ClockYear = FromBcd(page[6]);
    state.LowAlarmT = IntegerPart(conversion.ToTemperature(page[11]));
    state.HighAlarmT = IntegerPart(conversion.ToTemperature(page[12]));
    state.SampleRate = page[13];
    state.Type0Control = page[14];
    state.CurrentT = conversion.ToTemperature(page[17]);
    state.StartDelay = static_cast<std::uint16_t>(LittleEndian(page.subspan(18, 2)));
    state.Type0Status = page[20];
    // The page has no mission-start second, so it is always 0.
    state.MissionStartSecond = 0;
    state.MissionStartMinute = Byte(FromBcd(page[21]));
    state.MissionStartHour = Byte(Hours(page[22]));
    state.MissionStartDay = Byte(FromBcd(page[23]));
    state.MissionStartMonth = Byte(Month(page[24]));
    state.MissionStartYear = Byte(FromBcd(page[25]));
    // At most 24 bits are read, so the cast to a signed 32-bit count is never negative.
    state.MissionSamples = static_cast<std::int32_t>(LittleEndian(page.subspan(26, 3)));
    state.DeviceSamples = static_cast<std::int32_t>(LittleEndian(page.subspan(29, 3)));
}

void DecodeFamily41Registers(LoggerState& state, std::span<const std::uint8_t, 64> image) {
    std::copy(image.begin(), image.end(), state.RegisterImage.begin());
    // Register 0x226, for example, is image[0x26].
    const auto at = [&](std::size_t address) { return image[address - 0x200]; };
    const auto from = [&](std::size_t address, std::size_t count) {
        return LittleEndian(image.subspan(address - 0x200, count));
    };

    // With no matching code the kind stays as it was; if several profiles matched, the last one
    // would win.
    for (const ChipProfile& profile : kChipProfiles) {
        // An unknown code leaves the kind as it was.
        if (IsFamily41(profile.Kind) && profile.ConfigurationCode == at(0x226)) {
            state.ChipType = profile.Kind;
        }
    }
    const Conversion conversion = ConversionOf(state);
    // The alarm byte becomes the high byte of a 16-bit code: 0x5A gives 0x5A00.
    const auto alarm_code = [](std::uint8_t byte) { return static_cast<std::uint16_t>(byte << 8); };

    state.ClockSecond = FromBcd(at(0x200));
    state.ClockMinute = FromBcd(at(0x201));
    state.ClockHour = Hours(at(0x202));
    state.ClockDay = FromBcd(at(0x203));
    state.ClockMonth = Month(at(0x204));
    state.ClockYear = FromBcd(at(0x205));
    // Worked out from the decoded date, since no weekday register is read here.
    state.ClockWeekday = Byte(LoggerDayOfWeek(state.ClockDay, state.ClockMonth, state.ClockYear));
    state.SampleRate = static_cast<std::uint16_t>(from(0x206, 2));
    state.LowAlarmT = IntegerPart(conversion.ToTemperature(alarm_code(at(0x208))));
    state.HighAlarmT = IntegerPart(conversion.ToTemperature(alarm_code(at(0x209))));
    // Humidity thresholds are converted at a fixed 25 °C.
    state.LowAlarmH = IntegerPart(conversion.ToHumidity(alarm_code(at(0x20A)), 25.0f));
    state.HighAlarmH = IntegerPart(conversion.ToHumidity(alarm_code(at(0x20B)), 25.0f));
    state.CurrentT = conversion.ToTemperature(static_cast<std::uint16_t>(from(0x20C, 2)));
    // Kinds without humidity leave CurrentH at its previous value.
    if (ProfileOf(state.ChipType).Humidity) {
        state.CurrentH =
            conversion.ToHumidity(static_cast<std::uint16_t>(from(0x20E, 2)), state.CurrentT);
    }
    state.TempAlarmEnable = at(0x210);
    state.DataAlarmEnable = at(0x211);
    state.RtcControl = at(0x212);
    state.MissionControl = at(0x213);
    state.AlarmStatus = at(0x214);
    state.GeneralStatus = at(0x215);
    state.StartDelay = static_cast<std::uint16_t>(from(0x216, 2));
    state.MissionStartSecond = Byte(FromBcd(at(0x219)));
    state.MissionStartMinute = Byte(FromBcd(at(0x21A)));
    state.MissionStartHour = Byte(Hours(at(0x21B)));
    state.MissionStartDay = Byte(FromBcd(at(0x21C)));
    state.MissionStartMonth = Byte(Month(at(0x21D)));
    state.MissionStartYear = Byte(FromBcd(at(0x21E)));
    state.MissionSamples = static_cast<std::int32_t>(from(0x220, 3));
    state.DeviceSamples = static_cast<std::int32_t>(from(0x223, 3));
}

}  // namespace zmt2
