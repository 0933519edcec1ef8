#pragma once
// Reading a mission file (.zmt) into a new mission record, without touching the program's
// state. The reader keeps the quirks that files rely on: the type and comment lines may
// come in any order before the first data line; a data line is any line with 5 or 6
// fields (so a comment that looks like one starts the data); the dates and times of the
// third and later data lines are not used, every sample's time is rebuilt from the first
// line's time and the period between the first two lines; every value gets 0.001 added;
// the alarm thresholds become the integer parts of the extreme temperatures and the
// histogram is recounted; the first line that is not a data line ends the data.
//
// A file that cannot be loaded as a whole is refused with the line at fault.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// Characters of a line without its CR LF; a longer line is refused.
inline constexpr std::size_t kMaxLineLength = 126;
// Magnitude beyond which a temperature or humidity is no reading.
inline constexpr double kMaxReading = 1000.0;

enum class MissionFileProblem {
    NoDataLine,    // the file ends before any data line
    UnknownMonth,  // a data line's month is none of the twelve abbreviations
    LineTooLong,   // more than kMaxLineLength characters
    BinaryData,    // control bytes (other than TAB and CR) or the byte 0x98
    BadDateTime,   // first or second data line: no such date or time, or outside 2000..2099
    BadValue,      // a temperature or humidity that is no finite number within kMaxReading
    BadPeriod,     // the second data line is not later than the first, or too far
    ReadFailed,    // the file could not be read to the end
};

struct MissionFileError {
    MissionFileProblem Problem = MissionFileProblem::NoDataLine;
    int Line = 0;  // 1-based; 0 when the file as a whole is at fault
};

// What a file holds, as the open command installs it.
struct MissionFile {
    ChipKind ChipType = ChipKind::Family21;  // or the family-0x41 kind of a type line
    std::string Comment1;                    // UTF-8; the first comment line
    std::string Comment2;                    // UTF-8; the last comment line after the first
    // The first data line's date and time: the mission's start stamp.
    int Year = 2000;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    std::int32_t LowAlarmT = 85;
    std::int32_t HighAlarmT = -40;
    // Whole minutes between the first two data lines; 0 (and a SampleInterval of 0) for
    // a file of one data line, which has no period.
    std::uint16_t SampleRate = 0;
    // The file had more data lines than a mission holds; the first kMaxSamples were read.
    bool Truncated = false;
    // Samples, first-sample time, period and histogram; no events.
    MissionData Mission;
};

// Fills `file` and returns nothing on success; `file` is meaningless after an error.
std::optional<MissionFileError> ReadMissionFile(std::istream& in, MissionFile& file);

}  // namespace zmt2::files
