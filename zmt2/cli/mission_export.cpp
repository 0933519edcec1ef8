/*
 * Builds the tables that download exports of a loaded ConsoleMission besides its samples (header,
 * out-of-range events, histogram), and joins them with SampleTable's samples into a header CSV or
 * one JSON object. Every function reads the mission's Snapshot through a pointer, so a mission
 * must carry one. The tables are rebuilt on each call and hold no state between calls. HeaderCsv
 * turns HeaderTable's single row into field/value lines. MissionJson puts the header's fields at
 * the top level, beside the sample, event and histogram tables.
 */
#include "zmt2/cli/mission_export.h"

#include "zmt2/cli/csv_text.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/cli/sample_export.h"

namespace zmt2::cli {
namespace {

// An empty text becomes an unknown cell. A mission downloaded from the logger has an empty Origin,
// so its file and comment fields come out unknown.
Cell TextOrUnknown(const std::string& text) {
    return text.empty() ? Cell::Unknown() : Cell::Text(text);
}

}  // namespace

ExportTable HeaderTable(const ConsoleMission& mission) {
    const files::MissionSnapshot& snapshot = *mission.Snapshot;
    // With no samples there is no first-sample time to show, so that field is unknown when the
    // count is 0.
    const int count = snapshot.Mission.SampleCount;
    ExportTable table;
    table.Columns = {"logger",       "rom",   "file",     "period",   "low",     "high",
                     "first_sample", "count", "rollover", "comment1", "comment2"};
    table.Rows.push_back({
        Cell::Text(ProfileOf(snapshot.ChipType).Name),
        TextOrUnknown(mission.Rom),
        TextOrUnknown(mission.Origin.File.string()),
        Cell::Whole(snapshot.SampleRate),
        Cell::Whole(mission.LowAlarmT),
        Cell::Whole(mission.HighAlarmT),
        count > 0 ? Cell::Text(IsoLocalTime(snapshot.Mission.FirstSampleTime)) : Cell::Unknown(),
        Cell::Whole(count),
        mission.RollOver ? Cell::Truth(*mission.RollOver) : Cell::Unknown(),
        TextOrUnknown(mission.Origin.Comment1),
        TextOrUnknown(mission.Origin.Comment2),
    });
    return table;
}

std::string HeaderCsv(const ConsoleMission& mission) {
    const ExportTable header = HeaderTable(mission);
    std::string csv = CsvLine({"field", "value"});
    for (std::size_t i = 0; i < header.Columns.size(); ++i) {
        // HeaderTable builds exactly one row, so front() is the header. Each column becomes one
        // field/value line, for example "period,10".
        csv += CsvLine({header.Columns[i], header.Rows.front()[i].CsvText()});
    }
    return csv;
}

ExportTable EventTable(const ConsoleMission& mission) {
    // The message depends on the source: an empty Origin.File means the mission came from the
    // logger, whose kind is then named.
    if (!mission.Events) {
        throw CliError(ExitStatus::BadArgument,
                       mission.Origin.File.empty()
                           ? std::string("a ") + ProfileOf(mission.Snapshot->ChipType).Name +
                                 " keeps no out-of-range events (loggers of family 0x21 do)"
                           : "a mission file holds no out-of-range events");
    }
    const int period = mission.Snapshot->SampleRate;
    ExportTable table;
    table.Columns = {"kind", "threshold", "start", "stop", "samples", "minutes"};
    for (const ListedEvent& listed : *mission.Events) {
        const OutOfRangeEvent& event = listed.Event;
        table.Rows.push_back({Cell::Text(listed.High ? "high" : "low"),
                              Cell::Whole(listed.Threshold), Cell::Text(IsoLocalTime(event.Start)),
                              Cell::Text(IsoLocalTime(event.Stop)), Cell::Whole(event.Samples),
                              Cell::Whole(static_cast<long long>(event.Samples - 1) * period)});
    }
    return table;
}

ExportTable HistogramTable(const ConsoleMission& mission) {
    ExportTable table;
    table.Columns = {"from", "to", "range", "count"};
    for (const files::HistogramClass& histogram_class : mission.Histogram) {
        table.Rows.push_back({Cell::Whole(histogram_class.From), Cell::Whole(histogram_class.To),
                              Cell::Text(histogram_class.Label),
                              Cell::Whole(histogram_class.Count)});
    }
    return table;
}

std::string MissionJson(const ConsoleMission& mission) {
    // "events" is written as null when there is no log, so EventTable and its throw are never
    // reached from here.
    return '{' + HeaderTable(mission).JsonMembers(0) +
           ",\"samples\":" + SampleTable(*mission.Snapshot).Json() +
           ",\"events\":" + (mission.Events ? EventTable(mission).Json() : "null") +
           ",\"histogram\":" + HistogramTable(mission).Json() + '}';
}

}  // namespace zmt2::cli
