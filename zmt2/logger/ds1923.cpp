/*
 * Converts logger codes to °C and % and back, and fits the calibration curves. FitCalibration
 * turns page 18 into coefficients, and StoreCoefficients puts them in LoggerState. ConversionOf
 * later takes them, with the chip kind and correction, as one Conversion. All of the curve
 * corrections use Curve, a quadratic A x² + B x + C.
 */
#include "zmt2/logger/ds1923.h"

#include <cmath>
#include <cstdint>

namespace zmt2 {

namespace {

constexpr float kHumidityStep = 0.002495085f;
constexpr float kHumidityZero = 31.2052f;

float Curve(float a, float b, float c, float x) {
    return a * x * x + b * x + c;
}

// Field i is bytes 2i and 2i+1, high byte first. Fields 0 to 3 are temperature pairs and 4 to 9
// are humidity pairs.
std::uint16_t BigEndianAt(std::span<const std::uint8_t, 32> page, std::size_t field) {
    return static_cast<std::uint16_t>(page[2 * field] << 8 | page[2 * field + 1]);
}

bool AllFinite(std::initializer_list<float> values) {
    for (const float value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

}  // namespace

float Conversion::ToTemperature(std::uint16_t code) const {
    // Family 0x21 uses half-degree steps from -40. For example, code 130 gives 25 °C plus the user
    // correction.
    if (!IsFamily41(Kind)) return static_cast<float>(code) * 0.5f - 40.0f + Correction;
    const float t = static_cast<float>(code) / 512.0f - ProfileOf(Kind).TemperatureOffset;
    // Family 0x41 subtracts the fitted error at the raw temperature. For example, code 33280 on a
    // DS1922L gives 65 - 41 = 24 °C before the curve.
    return t - Curve(Coefficients.TempA, Coefficients.TempB, Coefficients.TempC, t);
}

std::int32_t Conversion::FromTemperature(float celsius) const {
    const float code = IsFamily41(Kind) ? (celsius + ProfileOf(Kind).TemperatureOffset) * 512.0f
                                        : (celsius + 40.0f) * 2.0f;
    // The result is truncated toward zero. For example, 25.3 °C on family 0x21 gives 130.6, stored
    // as 130.
    return IntegerPart(code);
}

float Conversion::ToHumidity(std::uint16_t code, float celsius) const {
    const float r = HumidityScale(code);
    const float rc = r - Curve(Coefficients.HumA, Coefficients.HumB, Coefficients.HumC, r);
    const float d = celsius - 25.0f;
    // The denominator's temperature term changes sign above 40 °C (d > 15).
    const float k = d > 15.0f ? 0.00001f : -0.00005f;
    return (0.0307f * rc + 0.0035f * d - 0.000043f * d * d) / (0.0307f + k * d - 0.000002f * d * d);
}

Conversion ConversionOf(const LoggerState& state) {
    return {state.ChipType,
            state.CurrentDevice.Correction,
            {state.TempCoeffA, state.TempCoeffB, state.TempCoeffC, state.HumCoeffA, state.HumCoeffB,
             state.HumCoeffC}};
}

std::int32_t IntegerPart(double value) {
    // Each out-of-range case is handled before the cast, which would otherwise be undefined for
    // NaN or values beyond int32.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

std::int32_t HumidityCode(float humidity) {
    return IntegerPart((humidity + 31.2052) * 400.7855);
}

float DewPoint(float humidity, float celsius) {
    // This return guards log10, which has no finite value for 0 or negative humidity.
    if (humidity <= 0.0f) return 0.0f;
    const double t = celsius;
    const auto c = static_cast<float>(std::log10(static_cast<double>(humidity)) +
                                      7.5 * t / (237.3 + t) + 0.66077 - 2.0);
    return static_cast<float>((0.66077 - c) * 237.3 / (c - 8.16077));
}

float TemperatureScale(std::uint16_t value) {
    return static_cast<float>(value) / 512.0f - 41.0f;
}

float HumidityScale(std::uint16_t value) {
    return static_cast<float>(value) * kHumidityStep - kHumidityZero;
}

CalibrationCoefficients FitCalibration(std::span<const std::uint8_t, 32> page18, ChipKind kind) {
    // Starting from the unfitted set means a curve whose fit fails keeps A = B = 0, C = 1.
    CalibrationCoefficients fit = kUnfittedCoefficients;

    // The parabola through (60, e2), (r2, e2) and (r3, e3).
    const float r2 = TemperatureScale(BigEndianAt(page18, 0));
    const float r3 = TemperatureScale(BigEndianAt(page18, 2));
    const float e2 = TemperatureScale(BigEndianAt(page18, 1)) - r2;
    const float e3 = TemperatureScale(BigEndianAt(page18, 3)) - r3;
    const float q2 = r2 * r2 - 3600.0f;
    const float denominator = q2 * (r3 - 60.0f) + (60.0f - r2) * (r3 * r3 - 3600.0f);
    // The zero checks prevent division by zero. AllFinite then rejects infinities or NaN that
    // near-zero denominators or odd page values can still produce.
    if (q2 != 0.0f && denominator != 0.0f) {
        const float b = q2 * (e3 - e2) / denominator;
        const float a = (60.0f - r2) * b / q2;
        const float c = e2 - 3600.0f * a - 60.0f * b;
        if (AllFinite({a, b, c})) {
            fit.TempA = a;
            fit.TempB = b;
            fit.TempC = c;
        }
    }
    // Only kinds whose profile sets Humidity fit the second curve. In the table that is the
    // DS1923.
    if (!ProfileOf(kind).Humidity) return fit;

    // The parabola through (r1, e1), (r2, e2) and (r3, e3).
    const float h1 = HumidityScale(BigEndianAt(page18, 4));
    const float h2 = HumidityScale(BigEndianAt(page18, 6));
    const float h3 = HumidityScale(BigEndianAt(page18, 8));
    const float g1 = HumidityScale(BigEndianAt(page18, 5)) - h1;
    const float g2 = HumidityScale(BigEndianAt(page18, 7)) - h2;
    const float g3 = HumidityScale(BigEndianAt(page18, 9)) - h3;
    const float q21 = h2 * h2 - h1 * h1;
    // The humidity fit is the same three-point solve as temperature, but through three measured
    // points instead of a fixed point at 60.
    const float h_denominator = q21 * (h3 - h1) + (h3 * h3 - h1 * h1) * (h1 - h2);
    if (q21 != 0.0f && h_denominator != 0.0f) {
        const float hb =
            (q21 * (g3 - g1) + h3 * h3 * (g1 - g2) + h1 * h1 * (g2 - g1)) / h_denominator;
        const float ha = ((h1 - h2) * hb + (g2 - g1)) / q21;
        const float hc = g1 - ha * h1 * h1 - hb * h1;
        if (AllFinite({ha, hb, hc})) {
            fit.HumA = ha;
            fit.HumB = hb;
            fit.HumC = hc;
        }
    }
    return fit;
}

// All six coefficients are written together, so a conversion never mixes an old temperature curve
// with a new humidity one.
void StoreCoefficients(LoggerState& state, const CalibrationCoefficients& coefficients) {
    state.TempCoeffA = coefficients.TempA;
    state.TempCoeffB = coefficients.TempB;
    state.TempCoeffC = coefficients.TempC;
    state.HumCoeffA = coefficients.HumA;
    state.HumCoeffB = coefficients.HumB;
    state.HumCoeffC = coefficients.HumC;
}

}  // namespace zmt2
