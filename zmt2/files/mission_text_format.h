#pragma once
// The texts of sample times, dates and histogram classes that mission files, clipboard
// copies and the printed table share with the data tab. Month names are the program's
// Russian ones (LoggerState::MonthNames, MonthNamesGenitive) whatever the system locale,
// so a file written anywhere reads back.
#include <cstdint>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// "05 янв 2017" (two-digit day) and "5 янв 2017".
std::string FormatDdMmmYyyy(DateTime value);
std::string FormatDMmmYyyy(DateTime value);
// "5 января 2017".
std::string FormatDayGenitiveMonthYear(DateTime value);
// "09:05" and "9:05".
std::string FormatHhMm(DateTime value);
std::string FormatHMm(DateTime value);

// The abbreviation of month 1..12, empty for any other number.
const std::string& MonthAbbreviation(int month);

// Histogram classes are 2 °C wide from the kind's HistogramBase; the lower edge of class
// k (0..63) in °C.
inline constexpr int kHistogramClassWidth = 2;
int HistogramClassLow(ChipKind kind, int k);

// The label of histogram class k (0..63), 2 °C wide from the kind's HistogramBase, as the
// histogram grid, its copy and the histogram window show it: "-40...-38,1", or
// "0...1,9" for the first class of a DS1922T.
std::string HistogramClassLabel(ChipKind kind, int k);

}  // namespace zmt2::files
