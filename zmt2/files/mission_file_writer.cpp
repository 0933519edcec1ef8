/*
 * Produces the bytes of a .zmt mission file. MissionFileBytes writes a type line for a family-0x41
 * kind, then each comment that is kept, then DataLines' one line per sample, every line ending in
 * CR LF. Text goes out as Windows-1251. Each sample's time is rebuilt from the first sample time
 * and the interval, as the reader also does.
 */
#include "zmt2/files/mission_file_writer.h"

#include <algorithm>
#include <string_view>

#include "zmt2/files/mission_file_reader.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/files/windows1251.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlankOrControl(char c) {
    // Every byte up to and including the space counts, so trimming strips CR, LF and TAB too.
    // UTF-8 multibyte characters are all above 0x7F and never match.
    return static_cast<unsigned char>(c) <= ' ';
}

// The comment line as written: blanks and control characters trimmed at both ends, the
// remaining control characters (other than TAB) turned into blanks, at most
// kMaxLineLength characters.
std::string CommentLine(std::string_view comment) {
    while (!comment.empty() && IsBlankOrControl(comment.front())) comment.remove_prefix(1);
    while (!comment.empty() && IsBlankOrControl(comment.back())) comment.remove_suffix(1);
    std::string line = ToWindows1251(comment);
    for (char& c : line) {
        // Inner line breaks and other control bytes become blanks, so the comment stays one line
        // and passes the reader's binary check; TAB is kept.
        if (static_cast<unsigned char>(c) < ' ' && c != '\t') c = ' ';
    }
    // Cut after conversion, so the limit counts Windows-1251 bytes, as the reader's line check
    // does.
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    return line;
}

void AddComment(std::string& file, const std::string& comment) {
    // An empty edit or the untouched default text writes no line at all.
    if (comment.empty() || comment == kNoComment) return;
    file += CommentLine(comment);
    file += kLineEnd;
}

std::string DataLines(ChipKind kind, const MissionData& mission) {
    const bool humidity = ProfileOf(kind).Humidity;
    // Humidity loggers get two temperature decimals and the others one, as in "23,50" against
    // "23,5".
    const int decimals = humidity ? 2 : 1;
    std::string text;
    // About 32 bytes are reserved per line; a negative count reserves nothing.
    text.reserve(static_cast<std::size_t>(std::max(mission.SampleCount, 0)) * 32);
    for (std::int32_t i = 0; i < mission.SampleCount; ++i) {
        const DateTime time = SampleTime(mission.FirstSampleTime, mission.SampleInterval, i);
        text += FormatDdMmmYyyy(time);
        text += '\t';
        text += FormatHhMm(time);
        text += '\t';
        text += FormatFloat(mission.Temperatures[i], decimals);
        if (humidity) {
            text += '\t';
            text += FormatFloat(mission.Humidities[i], 2);
        }
        text += kLineEnd;
    }
    return ToWindows1251(text);
}

}  // namespace

std::string MissionFileBytes(ChipKind kind, const std::string& comment1,
                             const std::string& comment2, const MissionData& mission) {
    std::string file;
    // Other kinds get no type line, and the reader then keeps its default Family21 type.
    if (IsFamily41(kind)) {
        file += ProfileOf(kind).Name;
        file += kLineEnd;
    }
    AddComment(file, comment1);
    AddComment(file, comment2);
    file += DataLines(kind, mission);
    return file;
}

}  // namespace zmt2::files
