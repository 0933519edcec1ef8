/*
 * Checks the rules that turn the loggers' raw codes into temperatures, humidities and dew points
 * and back, and the fitting of the calibration error curves from a calibration page. Page builds
 * such a page from ten 16-bit values. TemperatureError and HumidityError evaluate the fitted
 * quadratics A·x² + B·x + C, so the tests can compare them with the errors read off the reference
 * pairs.
 */
#include <gtest/gtest.h>

#include <array>

#include "zmt2/logger/ds1923.h"

namespace {

using zmt2::ChipKind;

using zmt2::CalibrationCoefficients;
using zmt2::Conversion;

// Ten calibration values, high byte first, as page 18 holds them.
std::array<std::uint8_t, 32> Page(const std::array<std::uint16_t, 10>& values) {
    // Zero-initialized, so the twelve bytes after the ten values stay 0; for example 0x3DA3 goes
    // to bytes 0x3D, 0xA3.
    std::array<std::uint8_t, 32> page{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        page[2 * i] = static_cast<std::uint8_t>(values[i] >> 8);
        page[2 * i + 1] = static_cast<std::uint8_t>(values[i] & 0xFF);
    }
    return page;
}

constexpr std::array<std::uint16_t, 10> kFactory{0x3DA3, 0x3D80, 0x84ED, 0x84A0, 0x5040,
                                                 0x4A00, 0x8EC0, 0x8740, 0xBDC0, 0xBC40};

float TemperatureError(const CalibrationCoefficients& c, float t) {
    return c.TempA * t * t + c.TempB * t + c.TempC;
}

float HumidityError(const CalibrationCoefficients& c, float h) {
    return c.HumA * h * h + c.HumB * h + c.HumC;
}

// Traced from the cases: Family21 codes step 0.5 °C from -40 and add the correction (250 → 85 +
// 1.5 = 86.5). The other kinds step 1/512 °C, with 0x5200 being 0 °C on DS1922L and DS1923 and 40
// °C on DS1922T. They subtract the error curve instead of adding the correction: at 21 °C, {0.001,
// 0.01, 0.1} takes off 0.441 + 0.21 + 0.1.
TEST(Conversion, TemperatureOfACodeByChipType) {
    const struct {
        ChipKind chip_type;
        float correction;
        CalibrationCoefficients coefficients;
        std::uint16_t code;
        float celsius;
    } cases[] = {
        {ChipKind::Family21, 0.0f, {}, 0, -40.0f},
        {ChipKind::Family21, 1.5f, {}, 250, 86.5f},
        {ChipKind::Family21, -5.0f, {0.1f, 0.1f, 1.0f}, 120, 15.0f},  // no error curve for type 0
        {ChipKind::DS1922L, 0.0f, {}, 0x5200, 0.0f},
        {ChipKind::DS1922T, 0.0f, {}, 0x5200, 40.0f},
        {ChipKind::DS1923, 0.0f, {}, 0x5200, 0.0f},
        {ChipKind::DS1922L, 2.0f, {}, 0x5200, 0.0f},  // no correction for types 1 to 3
        {ChipKind::DS1922L, 0.0f, {0.0f, 0.0f, 1.0f}, 0x5200, -1.0f},
        {ChipKind::DS1923, 0.0f, {0.001f, 0.01f, 0.1f}, 0x7C00, 21.0f - (0.441f + 0.21f + 0.1f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "type " << zmt2::ProfileOf(c.chip_type).Name << ", code " << c.code);
        const Conversion conversion{c.chip_type, c.correction, c.coefficients};
        EXPECT_FLOAT_EQ(conversion.ToTemperature(c.code), c.celsius);
    }
}

TEST(Conversion, CodeOfATemperatureIsTruncatedWithoutCurveOrCorrection) {
    const struct {
        ChipKind chip_type;
        float celsius;
        std::int32_t code;
    } cases[] = {
        {ChipKind::Family21, -40.0f, 0},   {ChipKind::Family21, 85.0f, 250},
        {ChipKind::Family21, 20.3f, 120},  {ChipKind::DS1922L, -40.0f, 512},
        {ChipKind::DS1922L, 85.0f, 64512}, {ChipKind::DS1923, -40.0f, 512},
        {ChipKind::DS1922T, 0.0f, 512},    {ChipKind::DS1922T, 125.0f, 64512},
        {ChipKind::DS1922L, 0.01f, 20997},
    };
    for (const auto& c : cases) {
        // The correction and coefficients are non-zero on purpose: the expected codes show that
        // FromTemperature applies neither.
        const Conversion conversion{c.chip_type, 3.0f, {0.5f, 0.5f, 0.5f}};
        EXPECT_EQ(conversion.FromTemperature(c.celsius), c.code)
            << "type " << zmt2::ProfileOf(c.chip_type).Name << ", " << c.celsius << " °C";
    }
}

// The temperature compensation changes its linear term above 40 °C (d = t - 25 > 15).
TEST(Conversion, HumidityIsCompensatedForTemperature) {
    const struct {
        float celsius;
        float humidity;
    } cases[] = {
        {25.0f, 50.034767f}, {40.0f, 53.521775f}, {40.5f, 52.016876f}, {10.0f, 47.544915f}};
    const Conversion conversion{ChipKind::DS1923, 0.0f, {}};
    for (const auto& c : cases) {
        EXPECT_NEAR(conversion.ToHumidity(32560, c.celsius), c.humidity, 2e-4) << c.celsius;
    }
    // Only the last three coefficients are set, so only the humidity curve applies. At 25 °C the
    // test expects the scaled value minus that curve, with no temperature term.
    const Conversion corrected{ChipKind::DS1923, 0.0f, {0.0f, 0.0f, 0.0f, 0.001f, 0.1f, 2.0f}};
    const float r = zmt2::HumidityScale(32560);
    EXPECT_FLOAT_EQ(corrected.ToHumidity(32560, 25.0f), r - (0.001f * r * r + 0.1f * r + 2.0f));
}

TEST(Conversion, HumidityCodesAndScales) {
    EXPECT_EQ(zmt2::HumidityCode(0.0f), 12506);
    EXPECT_EQ(zmt2::HumidityCode(100.0f), 52585);
    EXPECT_FLOAT_EQ(zmt2::TemperatureScale(0x3DA3), -10.181640625f);
    EXPECT_NEAR(zmt2::HumidityScale(0x5040), 20.05f, 0.01f);
}

// Non-positive humidity yields 0, and 100 % returns the air temperature itself.
TEST(DewPoint, OfHumidityAndTemperature) {
    const struct {
        float humidity;
        float celsius;
        float dew_point;
    } cases[] = {{0.0f, 20.0f, 0.0f},
                 {-5.0f, 20.0f, 0.0f},
                 {100.0f, 20.0f, 20.0f},
                 {50.0f, 20.0f, 9.2692642f},
                 {80.0f, -5.0f, -7.9016771f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(zmt2::DewPoint(c.humidity, c.celsius), c.dew_point, 1e-5)
            << c.humidity << " % at " << c.celsius << " °C";
    }
}

// The factory calibration: the temperature curve passes through (60, e2), the cold and
// the hot reference; the humidity curve through the three humidity references.
TEST(Calibration, CurvesPassThroughTheReferencePoints) {
    const CalibrationCoefficients fit = zmt2::FitCalibration(Page(kFactory), ChipKind::DS1923);
    // The error at a reference is the scaled value of the next entry minus that of the entry,
    // using the temperature or humidity scale passed in.
    const auto error_at = [](std::size_t field, float (*scale)(std::uint16_t)) {
        return scale(kFactory[field + 1]) - scale(kFactory[field]);
    };
    const float cold = zmt2::TemperatureScale(kFactory[0]);
    const float hot = zmt2::TemperatureScale(kFactory[2]);
    EXPECT_NEAR(TemperatureError(fit, 60.0f), error_at(0, zmt2::TemperatureScale), 1e-4);
    EXPECT_NEAR(TemperatureError(fit, cold), error_at(0, zmt2::TemperatureScale), 1e-4);
    EXPECT_NEAR(TemperatureError(fit, hot), error_at(2, zmt2::TemperatureScale), 1e-4);
    for (const std::size_t field : {4u, 6u, 8u}) {
        EXPECT_NEAR(HumidityError(fit, zmt2::HumidityScale(kFactory[field])),
                    error_at(field, zmt2::HumidityScale), 1e-3)
            << field;
    }
    // Types 1 and 2 have no humidity sensor: their humidity curve is not fitted.
    const CalibrationCoefficients dry = zmt2::FitCalibration(Page(kFactory), ChipKind::DS1922L);
    EXPECT_EQ(dry.TempB, fit.TempB);
    // For DS1922L the temperature fit equals the DS1923 one. HumC stays 1.0, the starting value
    // that the next test shows together with zero A and B when no curve is fitted.
    EXPECT_EQ(dry.HumC, 1.0f);
}

TEST(Calibration, ValuesThatDefineNoCurveKeepTheStartingCoefficients) {
    auto cold_at_60 = kFactory;
    // (60 + 41) × 512 is the code of 60 °C on this scale. The cold reference thus lands on the 60
    // °C point, and two of the three temperature points coincide.
    cold_at_60[0] = (60 + 41) * 512;
    auto equal_humidity_references = kFactory;
    // With two equal humidity references only two distinct points remain for a quadratic.
    equal_humidity_references[6] = equal_humidity_references[4];

    const CalibrationCoefficients a = zmt2::FitCalibration(Page(cold_at_60), ChipKind::DS1923);
    EXPECT_EQ(a.TempA, 0.0f);
    EXPECT_EQ(a.TempB, 0.0f);
    EXPECT_EQ(a.TempC, 1.0f);
    // A temperature fit that fails still leaves the humidity curve fitted, and b shows the
    // reverse.
    EXPECT_NE(a.HumC, 1.0f);

    const CalibrationCoefficients b =
        zmt2::FitCalibration(Page(equal_humidity_references), ChipKind::DS1923);
    EXPECT_NE(b.TempC, 1.0f);
    EXPECT_EQ(b.HumA, 0.0f);
    EXPECT_EQ(b.HumB, 0.0f);
    EXPECT_EQ(b.HumC, 1.0f);
}

}  // namespace
