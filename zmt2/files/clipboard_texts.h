#pragma once
// The texts that the log and histogram copies put on the clipboard: one line per row,
// each ending with CR LF, fields separated by one TAB, numbers with a decimal comma.
// UTF-8 here; the clipboard carries them as Unicode text and as Windows-1251 bytes.
#include <cstdint>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// The log views of the data tab.
enum class LogView { DateAndTime, Minutes };

// One line per sample: "5 янв 2017", "09:05", "23,5" in the date-and-time view; the
// sample's minute (i x sample_rate) and the temperature in the minutes view. Temperatures
// only, whatever the logger type.
std::string LogClipboardText(const MissionData& mission, std::uint16_t sample_rate, LogView view);

// 63 lines, one per histogram class: the class label as on the data tab, its count.
std::string HistogramClipboardText(const MissionData& mission, ChipKind kind);

}  // namespace zmt2::files
