/*
 * Turns a true temperature and humidity into the converter codes a family-0x41 logger would
 * report. Each channel's reading is pushed off the true value by an error curve, then shifted,
 * scaled to a code and snapped to the converter's step and range. Error builds one error point
 * from a calibration reference and its code, and Parabola draws the curve through three such
 * points.
 */
#include "platform/onewire/models/family41/family41_sensor.h"

#include <algorithm>
#include <cmath>

namespace platform::onewire::models::family41 {
namespace {

struct Point {
    double x;
    double y;
};

// The parabola through three points, at x.
double Parabola(const std::array<Point, 3>& p, double x) {
    double sum = 0.0;
    // Lagrange form: each point's y is weighted by a factor that is 1 at its own x and 0 at the
    // other two x values.
    for (std::size_t i = 0; i < 3; ++i) {
        double term = p[i].y;
        for (std::size_t j = 0; j < 3; ++j) {
            if (j != i) term *= (x - p[j].x) / (p[i].x - p[j].x);
        }
        sum += term;
    }
    return sum;
}

double TemperatureScale(std::uint16_t value) {
    return value / 512.0 - 41.0;
}
double HumidityScale(std::uint16_t value) {
    return value * 0.002495085 - 31.2052;
}

// The reading's error at each calibration reference.
Point Error(std::size_t ref, double (*scale)(std::uint16_t)) {
    const double reference = scale(kFactoryCalibration[ref]);
    // The point sits at the reference value and holds how far the reading of the calibration code
    // lies from that reference.
    return {reference, scale(kFactoryCalibration[ref + 1]) - reference};
}

double TemperatureError(double celsius) {
    const Point cold = Error(0, TemperatureScale);
    const Point hot = Error(2, TemperatureScale);
    return Parabola({Point{60.0, cold.y}, cold, hot}, celsius);
}

double HumidityError(double humidity) {
    return Parabola({Error(4, HumidityScale), Error(6, HumidityScale), Error(8, HumidityScale)},
                    humidity);
}

std::uint16_t Quantise(double code, int step, double low, double high) {
    const double clamped = std::clamp(code, low, high);
    // Rounds to the nearest multiple of step. For example, 1000.4 with step 32 gives 31.26, which
    // rounds to 31, giving 992.
    return static_cast<std::uint16_t>(std::lround(clamped / step) * step);
}

}  // namespace

std::uint16_t Sensor::TemperatureCode(double celsius) const {
    const double reading = celsius + TemperatureError(celsius);
    // For example, 25 °C with no error on a DS1922L gives (25 + 41) × 512 = 33792, already a
    // multiple of 32. The clamp keeps codes between 1 × 512 and 126 × 512.
    return Quantise((reading + variant_.temperature_offset) * 512.0, 32, 512.0, 64512.0);
}

std::uint16_t Sensor::HumidityCode(double humidity, double celsius) const {
    // The sensor's output falls with temperature; undo the usual compensation.
    const double h = std::clamp(humidity, 0.0, 100.0);
    // At 25 °C, d is 0 and raw equals the humidity itself.
    const double d = celsius - 25.0;
    const double k = d > 15.0 ? 0.00001 : -0.00005;
    const double raw =
        (h * (0.0307 + k * d - 0.000002 * d * d) - 0.0035 * d + 0.000043 * d * d) / 0.0307;
    const double reading = raw + HumidityError(raw);
    return Quantise((reading + 31.2052) / 0.002495085, 16, 0.0, 65520.0);
}

}  // namespace platform::onewire::models::family41
