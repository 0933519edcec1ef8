#pragma once
// The ten calibration values of a calibration page image as the calibration dialog shows
// and edits them: each as four hexadecimal digits of its 16-bit code and as the decoded
// value on its scale (temperature for the first four, humidity for the other six).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zmt2 {

inline constexpr int kCalibrationValues = 10;

enum class CalibrationScale { Temperature, Humidity };

struct CalibrationField {
    const char* Name;
    CalibrationScale Scale;
};

// In page order.
inline constexpr std::array<CalibrationField, kCalibrationValues> kCalibrationFields{{
    {"ColdRef", CalibrationScale::Temperature},
    {"ColdCode", CalibrationScale::Temperature},
    {"HotRef", CalibrationScale::Temperature},
    {"HotCode", CalibrationScale::Temperature},
    {"LowRef", CalibrationScale::Humidity},
    {"LowCode", CalibrationScale::Humidity},
    {"MidRef", CalibrationScale::Humidity},
    {"MidCode", CalibrationScale::Humidity},
    {"HighRef", CalibrationScale::Humidity},
    {"HighCode", CalibrationScale::Humidity},
}};

// The factory calibration, the same for both pages.
inline constexpr std::array<std::uint16_t, kCalibrationValues> kFactoryCalibrationCodes{
    0x3DA3, 0x3D80, 0x84ED, 0x84A0, 0x5040, 0x4A00, 0x8EC0, 0x8740, 0xBDC0, 0xBC40};

using CalibrationImage = std::span<std::uint8_t, 32>;

// Value `field` of a page image (high byte first).
std::uint16_t CalibrationCode(std::span<const std::uint8_t, 32> image, int field);
void SetCalibrationCode(CalibrationImage image, int field, std::uint16_t code);

// Four upper-case hexadecimal digits: "3DA3".
std::string FormatCalibrationCode(std::uint16_t code);

// The code of a code edit's text: 0 when it has fewer than four characters, else its first
// four characters as hexadecimal digits, leading digit first, each worth c - 48 up to the
// digit 9 and c - 55 above (the edits hold only 0 to 9 and A to F).
std::uint16_t ParseCalibrationCode(std::string_view text);

// What a pasted text puts into a code edit: four hexadecimal digits of either case
// (blanks around them ignored), in upper case; nothing for any other text.
std::optional<std::string> PastedCalibrationCode(std::string_view text);

// The value of a code on its scale, in double precision: temperature code / 512 - 41 (°C),
// humidity code × 0.002495085 - 31.2052 (%).
double DecodedCalibrationValue(CalibrationScale scale, std::uint16_t code);

// General number format with up to 15 significant digits and a decimal comma:
// -10.181640625 gives "-10,181640625", 25 gives "25".
std::string FormatGeneral(double value);

}  // namespace zmt2
