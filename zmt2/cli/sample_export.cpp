#include "zmt2/cli/sample_export.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "zmt2/cli/json_text.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

constexpr int kDecimals = 2;

// Minutes east of UTC of a local calendar moment in the computer's time zone.
long UtcOffsetMinutes(const CalendarTime& time) {
    std::tm fields{};
    fields.tm_year = time.Year - 1900;
    fields.tm_mon = time.Month - 1;
    fields.tm_mday = time.Day;
    fields.tm_hour = time.Hour;
    fields.tm_min = time.Minute;
    fields.tm_sec = time.Second;
    fields.tm_isdst = -1;  // as the zone has it at that moment
    if (std::mktime(&fields) == static_cast<std::time_t>(-1)) return 0;
    return fields.tm_gmtoff / 60;
}

template <typename Row>
void ForEachSample(const files::MissionSnapshot& snapshot, Row&& row) {
    const MissionData& mission = snapshot.Mission;
    const std::vector<DateTime> times = files::AccumulatedSampleTimes(
        mission.FirstSampleTime, mission.SampleInterval, mission.SampleCount);
    for (std::size_t i = 0; i < times.size(); ++i) {
        row(times[i], mission.Temperatures[i], mission.Humidities[i]);
    }
}

}  // namespace

std::string IsoLocalTime(DateTime local) {
    const CalendarTime time = DecodeDateTime(std::round(local * 86400.0) / 86400.0);
    const long offset = UtcOffsetMinutes(time);
    // Room for any values of the fields, so that no build can find the text cut short.
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", time.Year,
                  time.Month, time.Day, time.Hour, time.Minute, time.Second, offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::string MissionCsv(const files::MissionSnapshot& mission) {
    const bool humidity = ProfileOf(mission.ChipType).Humidity;
    std::string csv = humidity ? "time,temperature,humidity\n" : "time,temperature\n";
    ForEachSample(mission, [&](DateTime time, float celsius, float percent) {
        csv += IsoLocalTime(time);
        csv += ',';
        csv += PointNumber(celsius, kDecimals);
        if (humidity) {
            csv += ',';
            csv += PointNumber(percent, kDecimals);
        }
        csv += '\n';
    });
    return csv;
}

std::string MissionJsonSamples(const files::MissionSnapshot& mission) {
    const bool humidity = ProfileOf(mission.ChipType).Humidity;
    std::string json = "[";
    ForEachSample(mission, [&](DateTime time, float celsius, float percent) {
        JsonObject sample;
        sample.Add("time", IsoLocalTime(time)).Add("temperature", celsius, kDecimals);
        if (humidity) sample.Add("humidity", percent, kDecimals);
        if (json.size() > 1) json += ',';
        json += sample.Text();
    });
    return json + "]";
}

}  // namespace zmt2::cli
