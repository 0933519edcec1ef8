/*
 * Formats mission sample times as ISO 8601 local time and builds the sample table from a
 * MissionSnapshot. IsoLocalTime rounds a DateTime (in days) to the second, splits it into calendar
 * fields, and asks mktime for the local zone's offset at that moment. SampleTable calls it for
 * each sample's time from SampleTime.
 */
#include "zmt2/cli/sample_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "zmt2/logger/ds1923.h"
#include "zmt2/logger/sample_time.h"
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
    // If mktime cannot place the moment, the offset falls back to 0, which is written as "+00:00".
    if (std::mktime(&fields) == static_cast<std::time_t>(-1)) return 0;
    // tm_gmtoff is in seconds east of UTC: 10800 gives 180 minutes, printed as "+03:00".
    return fields.tm_gmtoff / 60;
}

}  // namespace

std::string IsoLocalTime(DateTime local) {
    // The DateTime is rounded to whole seconds before decoding, so a time 0.6 s before a minute
    // prints as that minute.
    const CalendarTime time = DecodeDateTime(std::round(local * 86400.0) / 86400.0);
    const long offset = UtcOffsetMinutes(time);
    // Room for any values of the fields, so that no build can find the text cut short.
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", time.Year,
                  time.Month, time.Day, time.Hour, time.Minute, time.Second, offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

ExportTable SampleTable(const files::MissionSnapshot& snapshot) {
    const MissionData& mission = snapshot.Mission;
    const bool humidity = ProfileOf(snapshot.ChipType).Humidity;
    ExportTable table;
    table.Columns = {"time", "temperature"};
    if (humidity) table.Columns.insert(table.Columns.end(), {"humidity", "dew_point"});
    // The max with 0 keeps a negative count from turning into a huge size_t in the reserve.
    table.Rows.reserve(static_cast<std::size_t>(std::max(mission.SampleCount, 0)));
    for (std::int32_t sample = 0; sample < mission.SampleCount; ++sample) {
        const auto i = static_cast<std::size_t>(sample);
        const float celsius = mission.Temperatures[i];
        std::vector<Cell>& row = table.Rows.emplace_back();
        row.push_back(Cell::Text(
            IsoLocalTime(SampleTime(mission.FirstSampleTime, mission.SampleInterval, sample))));
        row.push_back(Cell::Decimal(celsius, kDecimals));
        if (humidity) {
            const float percent = mission.Humidities[i];
            row.push_back(Cell::Decimal(percent, kDecimals));
            // The dew point is computed from the same sample's humidity and temperature.
            row.push_back(Cell::Decimal(DewPoint(percent, celsius), kDecimals));
        }
    }
    return table;
}

}  // namespace zmt2::cli
