#pragma once
// How the mission file reader splits a line into the fields of a data line: day (an
// unsigned number of up to 2 characters), month text (up to 3), year (up to 4), time text
// (up to 5), temperature text (up to 6) and humidity text (up to 6), each after optional
// white space. Like the C library's scanf with "%2u %3s %4u %5s %6s %6s": the fields are
// taken in order until one fails, a number may carry a sign (a negative one wraps as an
// unsigned number does), and a field ends at its width even inside a word.
#include <cstdint>
#include <string>
#include <string_view>

namespace zmt2::files {

struct DataLineFields {
    int Count = 0;  // fields found, 0..6; a data line has 5 or 6
    std::uint32_t Day = 0;
    std::string Month;
    std::uint32_t Year = 0;
    std::string Time;
    std::string Temperature;
    std::string Humidity;
};

DataLineFields ScanDataLine(std::string_view line);

// A text of up to `width` characters holding an unsigned number (with an optional sign),
// read from `text` after optional white space; `taken` receives the characters used
// (0 when there is no number). Shared with the time text's hours and minutes.
std::uint32_t ScanUnsigned(std::string_view text, std::size_t width, std::size_t& taken);

}  // namespace zmt2::files
