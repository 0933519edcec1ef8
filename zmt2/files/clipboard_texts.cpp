#include "zmt2/files/clipboard_texts.h"

#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kCopiedClasses = 63;

}  // namespace

std::string LogClipboardText(const MissionData& mission, std::uint16_t sample_rate, LogView view) {
    const std::vector<DateTime> times = AccumulatedSampleTimes(
        mission.FirstSampleTime, mission.SampleInterval, mission.SampleCount);
    std::string text;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (view == LogView::DateAndTime) {
            text += FormatDMmmYyyy(times[i]) + '\t' + FormatHhMm(times[i]);
        } else {
            text += std::to_string(static_cast<long long>(i) * sample_rate);
        }
        text += '\t' + FormatFloat(mission.Temperatures[i], 1) + kLineEnd;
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
