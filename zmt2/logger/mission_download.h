#pragma once
// Downloading the recorded mission of the selected logger into LoggerState's mission
// data: the samples in time order, their time base, the histogram and, for the
// family-0x21 logger, its out-of-range event log. Every step is announced through
// `progress` (the status bar) before it runs, and its failure text replaces it.
//
// A download reads into a mission of its own and puts it into LoggerState, under
// Lock(), only when every read succeeded: a failed download leaves the mission that was
// there before untouched, so SampleCount never describes arrays it did not fill. A
// download that ends in file mode (a mission file was opened meanwhile) is dropped: the
// file's mission stays.
//
// Family 0x41 has no event log: its download leaves AlarmLogRaw and the event lists
// empty, so that a DS1922 mission never lists the events of an earlier logger or file.
#include <functional>
#include <string>

#include "zmt2/logger/logger_memory.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

using ProgressText = std::function<void(const std::string& text)>;

// 0 on success; 1 event log, 2 histogram, 3 log failed.
int DownloadFamily21(LoggerMemory& memory, LoggerState& state, const ProgressText& progress);

// 0 on success; 1 temperature log, 2 humidity log failed. The log layout is the kind's
// (kChipProfiles): the DS1923 logs temperature and humidity in two rings of 2048 samples (pages 128
// and 256 on). The DS1922L and DS1922T log only temperature, in one ring of 4096 samples over pages
// 128 to 383: of it the download takes the samples that OrderAndCount shows (with roll-over the
// most recent 2048), keeps their words in RawTemp16 oldest first, and reads no humidity.
int DownloadFamily41(LoggerMemory& memory, LoggerState& state, const ProgressText& progress);

}  // namespace zmt2
