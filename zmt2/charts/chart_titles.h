#pragma once
// The title lines of the graph and histogram windows: the main window's two comment
// lines (when the settings put them into headers), then a line with the date and time of
// the mission (or, on the graph, of the start of the visible range).
#include <string>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2::charts {

// The main window's two comment edits as typed.
struct HeaderComments {
    std::string Upper;
    std::string Lower;
};

// What the settings put into headers.
struct HeaderFlags {
    bool Comment1 = true;
    bool Comment2 = true;
    bool Date = true;
    bool Time = true;
};

HeaderFlags HeaderFlagsOf(const LoggerState& state);

inline constexpr const char* kGraphDefaultTitle = "График температуры";
inline constexpr const char* kHistogramDefaultTitle = "Гистограмма распределения температуры";

// The comment lines, then a place (" ") for the date line when the date or the time is
// wanted; "График температуры" when that leaves no line.
std::vector<std::string> GraphTitleLines(const HeaderFlags& flags, const HeaderComments& comments);
// Replaces the last line by the date line of `moment` ("5 января 2017, 9:05"), when the
// date or the time is wanted.
void ReplaceGraphDateLine(std::vector<std::string>& lines, const HeaderFlags& flags,
                          DateTime moment);

// The comment lines, the date line of `first_sample_time` ("5 января 2017, 09:05") when
// the date or the time is wanted, or "Гистограмма распределения температуры" when that
// leaves no line.
std::vector<std::string> HistogramTitleLines(const HeaderFlags& flags,
                                             const HeaderComments& comments,
                                             DateTime first_sample_time);

}  // namespace zmt2::charts
