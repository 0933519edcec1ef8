/*
 * Builds the two clipboard texts line by line from the mission data, using the shared date, time,
 * float and histogram-label formatters.
 */
#include "zmt2/files/clipboard_texts.h"

#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

constexpr const char* kLineEnd = "\r\n";
// The number of histogram classes copied; Histogram must hold at least this many counts.
constexpr int kCopiedClasses = 63;

}  // namespace

std::string LogClipboardText(const MissionData& mission, std::uint16_t sample_rate, LogView view) {
    std::string text;
    for (std::int32_t i = 0; i < mission.SampleCount; ++i) {
        if (view == LogView::DateAndTime) {
            const DateTime time = SampleTime(mission.FirstSampleTime, mission.SampleInterval, i);
            text += FormatDMmmYyyy(time) + '\t' + FormatHhMm(time);
        } else {
            // The minute is i times sample_rate, widened to long long before multiplying: sample 3
            // at rate 10 gives "30".
            text += std::to_string(static_cast<long long>(i) * sample_rate);
        }
        // Temperatures must hold at least SampleCount values; each is written with one decimal.
        text += '\t' + FormatFloat(mission.Temperatures[static_cast<std::size_t>(i)], 1) + kLineEnd;
    }
    return text;
}

std::string HistogramClipboardText(const MissionData& mission, ChipKind kind) {
    std::string text;
    for (int k = 0; k < kCopiedClasses; ++k) {
        text += HistogramClassLabel(kind, k) + '\t' +
                std::to_string(mission.Histogram[static_cast<std::size_t>(k)]) + kLineEnd;
    }
    return text;
}

}  // namespace zmt2::files
