#pragma once
// The four kinds of logger the program serves, and one row per kind with everything the
// program's rules need to know about it: its name, its ROM family and configuration
// code, its measuring range, whether it measures humidity, where its histogram classes
// start, how its temperature log is laid out and how soon a mission may start. Every
// rule that depends on the kind reads the row; nothing else compares kinds by number.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zmt2 {

// The numbers are those LoggerState::ChipType has always held.
enum class ChipKind : std::uint8_t { Family21 = 0, DS1922L = 1, DS1922T = 2, DS1923 = 3 };

inline constexpr std::uint16_t kFamily21Code = 0x21;
inline constexpr std::uint16_t kFamily41Code = 0x41;

struct ChipProfile {
    ChipKind Kind;
    // The console's name of the kind; for family 0x41 also the type line of a mission file.
    const char* Name;
    std::uint16_t FamilyCode;        // of the ROM
    std::uint8_t ConfigurationCode;  // register byte 0x226 of family 0x41; 0 for family 0x21
    // The measuring range in °C: the limits of a mission's alarm range.
    int RangeLow;
    int RangeHigh;
    bool Humidity;      // measures and logs humidity too
    int HistogramBase;  // lower edge of histogram class 0 in °C; the classes are 2 °C wide
    // Family 0x41: the 16-bit temperature code is (t + TemperatureOffset) × 512.
    float TemperatureOffset;
    // The temperature log from page 128 on: bytes per sample, and how many samples it
    // holds before it wraps (the DS1923 shares the log memory with its humidity log).
    int LogSampleBytes;
    int LogRingSlots;
    // Minutes a mission start is delayed at least (family 0x41 cannot start at once).
    int MinStartDelay;
};

inline constexpr std::array<ChipProfile, 4> kChipProfiles{{
    {ChipKind::Family21, "family 0x21", kFamily21Code, 0x00, -40, 85, false, -40, 0.0f, 1, 2048, 0},
    {ChipKind::DS1922L, "DS1922L", kFamily41Code, 0x40, -40, 85, false, -40, 41.0f, 2, 4096, 1},
    {ChipKind::DS1922T, "DS1922T", kFamily41Code, 0x60, 0, 125, false, 0, 1.0f, 2, 4096, 1},
    {ChipKind::DS1923, "DS1923", kFamily41Code, 0x20, -40, 85, true, -40, 41.0f, 2, 2048, 1},
}};

constexpr const ChipProfile& ProfileOf(ChipKind kind) {
    return kChipProfiles[static_cast<std::size_t>(kind)];
}

constexpr bool IsFamily41(ChipKind kind) {
    return ProfileOf(kind).FamilyCode == kFamily41Code;
}

static_assert([] {
    for (std::size_t i = 0; i < kChipProfiles.size(); ++i) {
        if (static_cast<std::size_t>(kChipProfiles[i].Kind) != i) return false;
    }
    return true;
}());

}  // namespace zmt2
