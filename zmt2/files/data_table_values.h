#pragma once
// What the printed data table shows: its titles, built from the comment lines and the
// header settings, and the value of every bracketed name of the report template, asked
// record by record in order.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

// The parts that the header settings (ZMT2.ini, Config) put into the titles.
struct HeaderFlags {
    bool Comment1 = true;
    bool Comment2 = true;
    bool Date = true;
    bool Time = true;
};

struct ReportTitles {
    std::string Report;  // lines joined by a line feed
    std::string Page;    // the same parts joined by two spaces
};

// From the comment edits' texts (UTF-8, as they are) and the first sample's time.
ReportTitles BuildReportTitles(const std::string& comment1, const std::string& comment2,
                               const HeaderFlags& flags, DateTime first_sample_time);

// The report's value callback over a snapshot of the loaded mission.
class DataTableValues {
public:
    DataTableValues(ReportTitles titles, ChipKind kind, const MissionData& mission);

    int RecordCount() const { return static_cast<int>(temperatures_.size()); }

    // Forgets the last day printed, before the report is prepared.
    void ResetLastDay() { last_day_ = 0; }

    // The value of `name` for record `record` (from 0); nullopt for the names the program
    // does not answer. "Дата" is the date of the record's day for the first record of a
    // day and empty for the others, so records must be asked in order.
    std::optional<std::string> Value(std::string_view name, int record);

private:
    DateTime RecordTime(int record) const;

    ReportTitles titles_;
    ChipKind kind_;
    DateTime first_time_;
    std::chrono::seconds interval_;
    std::vector<float> temperatures_;
    std::vector<float> humidities_;
    std::uint16_t last_day_ = 0;
};

// One record of the table as printed.
struct DataTableRow {
    std::string Date;  // empty but on the first record of a day
    std::string Number;
    std::string Time;
    std::string Temperature;
};

// The report filled in: everything the layout, the preview and the exports show.
struct DataTableDocument {
    std::string Title;               // "Заголовок"
    std::string PageTitle;           // "Заголовок страницы"
    std::string TemperatureHeading;  // "Темп., °С"
    std::vector<DataTableRow> Rows;
};

// Resets the last day printed and asks `values` for every name of the template, record by
// record.
DataTableDocument PrepareDataTable(DataTableValues& values);

}  // namespace zmt2::files
