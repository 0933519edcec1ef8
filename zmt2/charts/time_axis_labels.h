#pragma once
// The labels of the graph's time axis. Their format follows the visible span: above
// 1.2 days the date (day and month abbreviation) above the time, above one hour hours and
// minutes, otherwise hours, minutes and seconds. Labels stand on whole multiples of a
// step of at least one minute, chosen so that they do not crowd each other.
#include <string>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

enum class TimeLabelFormat { DateAndTime, HoursMinutes, HoursMinutesSeconds };

// `span`: the visible span in days.
TimeLabelFormat ChooseTimeLabelFormat(double span);

// "05.янв\n09:05", "09:05" or "09:05:07".
std::string FormatTimeLabel(DateTime moment, TimeLabelFormat format);

// The smallest standard step (1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2 and
// 7 days, then doubling) that puts at most `max_labels` labels on `span` days.
double TimeLabelStep(double span, int max_labels);

// The multiples of `step` from `minimum` to `maximum`.
std::vector<DateTime> TimeLabelPositions(DateTime minimum, DateTime maximum, double step);

}  // namespace zmt2::charts
