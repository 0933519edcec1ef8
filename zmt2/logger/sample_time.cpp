#include "zmt2/logger/sample_time.h"

#include <cmath>

namespace zmt2 {

DateTime SampleTime(DateTime first_sample_time, std::chrono::seconds period, std::int64_t index) {
    constexpr double kSecondsPerDay = 86400.0;
    // In whole seconds, so the result is the date-time closest to the exact second.
    const std::int64_t seconds =
        std::llround(first_sample_time * kSecondsPerDay) + index * period.count();
    return static_cast<double>(seconds) / kSecondsPerDay;
}

}  // namespace zmt2
