#pragma once
// Temperature and humidity conversion for the loggers, and the dew point.
//
// The family-0x21 logger measures in 0.5 °C steps from -40 °C and adds the
// user's correction. The family-0x41 loggers deliver 16-bit codes that are corrected
// with a quadratic error curve fitted from the calibration in logger page 18; the DS1923
// also corrects its humidity with a second curve and compensates it for temperature.
// Everything is computed in single precision, as the loggers' own documentation does.
#include <array>
#include <cstdint>
#include <span>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Coefficients of the error curves E(x) = A x² + B x + C.
struct CalibrationCoefficients {
    float TempA = 0.0f;
    float TempB = 0.0f;
    float TempC = 0.0f;
    float HumA = 0.0f;
    float HumB = 0.0f;
    float HumC = 0.0f;
};

// What every conversion depends on, taken from LoggerState at one moment.
struct Conversion {
    ChipKind Kind = ChipKind::Family21;
    float Correction = 0.0f;  // °C, family 0x21 only
    CalibrationCoefficients Coefficients;

    // °C of a code: one byte for family 0x21, 16 bits for family 0x41.
    float ToTemperature(std::uint16_t code) const;
    // The code of a temperature, without the error curve or the correction.
    std::int32_t FromTemperature(float celsius) const;
    // % of a humidity code measured at `celsius`.
    float ToHumidity(std::uint16_t code, float celsius) const;
};

// The caller holds state.Lock() (the correction belongs to CurrentDevice).
Conversion ConversionOf(const LoggerState& state);

// The integer part of a value (truncated toward zero); values beyond the int32 range
// give its limits and NaN gives 0, so that odd calibration values cannot overflow.
std::int32_t IntegerPart(double value);

// The code of a relative humidity (as the alarm bytes take it).
std::int32_t HumidityCode(float humidity);
// Dew point in °C of a relative humidity (%) at a temperature (°C); 0 for h <= 0.
float DewPoint(float humidity, float celsius);

// The two scales of the calibration values.
float TemperatureScale(std::uint16_t value);
float HumidityScale(std::uint16_t value);

// The coefficients of calibration page 18 (ten 16-bit values, high byte first): the
// temperature curve always, the humidity curve only for a kind that measures humidity. A curve that
// the values do not define (a zero denominator) keeps its starting values A = B = 0, C = 1.
CalibrationCoefficients FitCalibration(std::span<const std::uint8_t, 32> page18, ChipKind kind);

// The coefficients a failed calibration read leaves: no curve, C = 1.
inline constexpr CalibrationCoefficients kUnfittedCoefficients{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// Stores the coefficients in LoggerState; the caller holds state.Lock().
void StoreCoefficients(LoggerState& state, const CalibrationCoefficients& coefficients);

}  // namespace zmt2
