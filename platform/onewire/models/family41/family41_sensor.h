#pragma once
// The measuring chain of a family-0x41 logger: which variant it is, and the codes its
// converters give for a temperature and a humidity. The sensors err as the factory
// calibration in page 18 says (the reading at each reference point is the calibration's
// code there, with a parabola in between), so a program that corrects with those
// values recovers the true conditions.
#include <array>
#include <cstdint>

namespace platform::onewire::models::family41 {

struct Variant {
    std::uint8_t configuration = 0x40;  // 0x40 DS1922L, 0x60 DS1922T, 0x20 DS1923
    double temperature_offset = 41.0;   // code = (t + offset) × 512; DS1922T: 1
    bool humidity = false;              // DS1923
};

constexpr Variant kDs1922L{0x40, 41.0, false};
constexpr Variant kDs1922T{0x60, 1.0, false};
constexpr Variant kDs1923{0x20, 41.0, true};

// The factory calibration (pages 18 and 19 alike): ten 16-bit values, high byte first:
// cold reference and code, hot reference and code (temperature scale), then low, middle
// and high humidity references and codes (humidity scale).
constexpr std::array<std::uint16_t, 10> kFactoryCalibration{0x3DA3, 0x3D80, 0x84ED, 0x84A0, 0x5040,
                                                            0x4A00, 0x8EC0, 0x8740, 0xBDC0, 0xBC40};

class Sensor {
public:
    explicit Sensor(const Variant& variant) : variant_(variant) {}

    const Variant& variant() const { return variant_; }
    // 11-bit conversion (low 5 bits 0), within the sensor's range.
    std::uint16_t TemperatureCode(double celsius) const;
    // 12-bit conversion (low 4 bits 0) of the humidity sensor's output, which depends on
    // the temperature.
    std::uint16_t HumidityCode(double humidity, double celsius) const;

private:
    const Variant variant_;
};

}  // namespace platform::onewire::models::family41
