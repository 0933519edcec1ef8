/*
 * Builds the labels of the graph's time axis. Spans and steps are in DateTime days, so the second
 * counts below are divided by 86400. The span picks the label format. TimeLabelStep picks the
 * first round interval whose labels fit in the given count. TimeLabelPositions lists that step's
 * multiples inside the visible range.
 */
#include "zmt2/charts/time_axis_labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::charts {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kOneHour = 1.0 / 24.0;
// Spans longer than 1.2 days put the date in each label, and spans of up to one hour add seconds.
constexpr double kDateSpan = 1.2;
// Room for rounding when a position lies on the range's ends.
constexpr double kEndTolerance = 1e-9;

constexpr std::array<double, 14> kStepsSeconds = {60,   120,   300,   600,   900,   1800,   3600,
                                                  7200, 10800, 21600, 43200, 86400, 172800, 604800};

}  // namespace

TimeLabelFormat ChooseTimeLabelFormat(double span) {
    if (span > kDateSpan) return TimeLabelFormat::DateAndTime;
    return span > kOneHour ? TimeLabelFormat::HoursMinutes : TimeLabelFormat::HoursMinutesSeconds;
}

std::string FormatTimeLabel(DateTime moment, TimeLabelFormat format) {
    const CalendarTime time = DecodeDateTime(moment);
    char buffer[48];
    switch (format) {
        case TimeLabelFormat::DateAndTime:
            // The date and the time go on two lines, with the month abbreviated by the file
            // formatting.
            std::snprintf(buffer, sizeof buffer, "%02d.%s\n%02d:%02d", time.Day,
                          files::MonthAbbreviation(time.Month).c_str(), time.Hour, time.Minute);
            break;
        case TimeLabelFormat::HoursMinutes:
            std::snprintf(buffer, sizeof buffer, "%02d:%02d", time.Hour, time.Minute);
            break;
        case TimeLabelFormat::HoursMinutesSeconds:
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.Hour, time.Minute,
                          time.Second);
            break;
    }
    return buffer;
}

double TimeLabelStep(double span, int max_labels) {
    // A count below 1 is treated as 1.
    const double labels = std::max(max_labels, 1);
    double step = kStepsSeconds.back() / kSecondsPerDay;
    for (const double seconds : kStepsSeconds) {
        // Returns the first interval whose label count fits: for one day and 10 labels, 2 hours
        // gives 12, which is too many, and 3 hours gives 8.
        if (span / (seconds / kSecondsPerDay) <= labels) return seconds / kSecondsPerDay;
    }
    while (span / step > labels) step *= 2;
    return step;
}

std::vector<DateTime> TimeLabelPositions(DateTime minimum, DateTime maximum, double step) {
    std::vector<DateTime> positions;
    // A step that is not positive, including NaN, or a maximum below the minimum gives no
    // positions.
    if (!(step > 0) || !(maximum >= minimum)) return positions;
    // Positions are multiples of the step counted from DateTime zero, not from the minimum. The
    // tolerance keeps an end that lies on a multiple from being lost to rounding.
    for (double k = std::ceil(minimum / step - kEndTolerance); k * step <= maximum + kEndTolerance;
         ++k) {
        positions.push_back(k * step);
    }
    return positions;
}

}  // namespace zmt2::charts
