#pragma once
// Texts of the main window's data and start/stop tabs that no other part of the program
// shows: the log grid's numeric dates and the longest mission of a sample period. Month
// names are the program's Russian ones and numbers carry a decimal comma, whatever the
// system locale.
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// The date of a sample: "5.01.17" in the numeric form (the DS1923 view, whose grid is
// narrower), otherwise "5 янв 2017".
std::string LogDateText(DateTime time, bool numeric);

// The longest mission of a sample period (2047 periods): "1 дн 10 час  7 мин".
std::string LongestMissionText(int period_minutes);

}  // namespace zmt2
