/*
 * Turns a loaded mission into the texts of the printed table. The titles are built once from the
 * trimmed comments and the header flags. The value object copies the mission's sampled
 * temperatures and humidities and answers each template name for a record. The preparation
 * function asks every name for every record in order, and dates depend on that order, because the
 * value object remembers the day of the last date it returned.
 */
#include "zmt2/files/data_table_values.h"

#include "zmt2/files/mission_file_writer.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

constexpr const char* kDefaultTitle = "График температуры";

std::string Trimmed(std::string_view text) {
    // Bytes up to the space character count as blanks; bytes of multibyte UTF-8 letters are above
    // 0x7F and stay.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return std::string(text);
}

// The trimmed comment when the setting puts it into the titles and it is one.
std::string TitleComment(const std::string& comment, bool wanted) {
    const std::string text = wanted ? Trimmed(comment) : std::string();
    return text == kNoComment ? std::string() : text;
}

}  // namespace

ReportTitles BuildReportTitles(const std::string& comment1, const std::string& comment2,
                               const HeaderFlags& flags, DateTime first_sample_time) {
    ReportTitles titles;
    const std::string first = TitleComment(comment1, flags.Comment1);
    // Example: comments "A" and "B" with date and time give Report "A", a line feed, "B", a line
    // feed, then the date, ", " and the time. Page joins the same parts with two spaces.
    if (!first.empty()) titles.Report = titles.Page = first;
    const std::string second = TitleComment(comment2, flags.Comment2);
    if (!second.empty()) {
        if (!titles.Report.empty()) {
            titles.Report += '\n';
            titles.Page += "  ";
        }
        titles.Report += second;
        titles.Page += second;
    }
    // The default title replaces only the report title.
    if (titles.Report.empty()) titles.Report = kDefaultTitle;
    if (flags.Date || flags.Time) {
        titles.Report += '\n';
        titles.Page += "  ";
    }
    std::string date;
    if (flags.Date) {
        date = FormatDayGenitiveMonthYear(first_sample_time);
        if (flags.Time) date += ", ";
    }
    if (flags.Time) date += FormatHhMm(first_sample_time);
    titles.Report += date;
    titles.Page += date;
    return titles;
}

DataTableValues::DataTableValues(ReportTitles titles, ChipKind kind, const MissionData& mission)
    : titles_(std::move(titles)),
      kind_(kind),
      first_time_(mission.FirstSampleTime),
      interval_(mission.SampleInterval),
      temperatures_(mission.Temperatures.begin(),
                    mission.Temperatures.begin() + mission.SampleCount),
      humidities_(mission.Humidities.begin(), mission.Humidities.begin() + mission.SampleCount) {}

DateTime DataTableValues::RecordTime(int record) const {
    return SampleTime(first_time_, interval_, record);
}

std::optional<std::string> DataTableValues::Value(std::string_view name, int record) {
    const bool humidity = ProfileOf(kind_).Humidity;
    if (name == "Заголовок") return titles_.Report;
    if (name == "Заголовок страницы") return titles_.Page;
    // Title names are answered for any record, before the range check, so the preparation asks
    // them with record 0.
    if (name == "Темп., °С") return humidity ? "Темп.,°С, влажн.,%" : "Температура, °С";
    if (record < 0 || record >= RecordCount()) return std::nullopt;
    const auto index = static_cast<std::size_t>(record);
    if (name == "№№") return std::to_string(record + 1);
    if (name == "Время") return FormatHMm(RecordTime(record));
    if (name == "Температура") {
        std::string text = FormatFloat(temperatures_[index], 1);
        if (humidity) text += "°, " + FormatFloat(humidities_[index], 1) + "%";
        return text;
    }
    if (name == "Дата") {
        const DateTime time = RecordTime(record);
        const auto day = static_cast<std::uint16_t>(DecodeDateTime(time).Day);
        // Only the day of the month is compared with the last date returned, so asking records out
        // of order or twice blanks or repeats dates.
        if (day == last_day_) return std::string();
        last_day_ = day;
        return FormatDayGenitiveMonthYear(time);
    }
    return std::nullopt;
}

DataTableDocument PrepareDataTable(DataTableValues& values) {
    // Without the reset, a second preparation from the same values would blank the first record's
    // date when its day matches the last one of the previous run.
    values.ResetLastDay();
    DataTableDocument document;
    const auto text = [&](std::string_view name, int record) {
        return values.Value(name, record).value_or(std::string());
    };
    document.Title = text("Заголовок", 0);
    document.PageTitle = text("Заголовок страницы", 0);
    document.TemperatureHeading = text("Темп., °С", 0);
    document.Rows.reserve(static_cast<std::size_t>(values.RecordCount()));
    for (int r = 0; r < values.RecordCount(); ++r) {
        document.Rows.push_back(
            {text("Дата", r), text("№№", r), text("Время", r), text("Температура", r)});
    }
    return document;
}

}  // namespace zmt2::files
