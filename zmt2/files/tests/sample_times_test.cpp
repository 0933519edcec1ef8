// Sample times in every view of zmt2/files: the mission file, the log copy in both views
// and the printed table show sample i at the first sample's time plus i periods for every
// period of the loggers over a full mission; a file saved, opened and saved again is the
// same file; files whose late lines run a minute early (older versions summed the
// period up in single precision) open with their true period.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "test_missions.h"
#include "zmt2/files/clipboard_texts.h"
#include "zmt2/files/data_table_values.h"
#include "zmt2/files/mission_file_writer.h"
#include "zmt2/files/mission_text_format.h"
#include "zmt2/files/windows1251.h"
#include "zmt2/testing/sample_time_table.h"

namespace zmt2::files {
namespace {

namespace table = ::zmt2::testing;
using testing::MakeMission;
using testing::ReadBytesAsMissionFile;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts the samples whose text differs from the expected one and keeps the first.
class Mismatches {
public:
    void Check(int period, int index, const std::string& got, const std::string& expected) {
        if (got == expected) return;
        if (count_++ == 0) {
            first_ = "period " + std::to_string(period) + ", sample " + std::to_string(index) +
                     ": \"" + got + "\", expected \"" + expected + "\"";
        }
    }
    int Count() const { return count_; }
    const std::string& First() const { return first_; }

private:
    int count_ = 0;
    std::string first_;
};

class SampleTimes : public ::testing::TestWithParam<int> {};

TEST_P(SampleTimes, FileCopiesAndTableShowEverySampleOnItsMinute) {
    Mismatches file, copy, minutes, table_time, table_date;
    for (int period = GetParam(); period < table::BlockEnd(GetParam()); ++period) {
        const auto mission =
            MakeMission(kMaxSamples, table::ToDateTime(table::kFirstSample), period);
        const std::vector<std::string> file_lines =
            Lines(MissionFileBytes(ChipKind::Family21, "", "", *mission));
        const std::vector<std::string> copy_lines = Lines(
            LogClipboardText(*mission, static_cast<std::uint16_t>(period), LogView::DateAndTime));
        const std::vector<std::string> minute_lines =
            Lines(LogClipboardText(*mission, static_cast<std::uint16_t>(period), LogView::Minutes));
        ASSERT_EQ(file_lines.size(), std::size_t{kMaxSamples});
        ASSERT_EQ(copy_lines.size(), std::size_t{kMaxSamples});
        DataTableValues values({}, ChipKind::Family21, *mission);
        int last_day = 0;
        for (int i = 0; i < kMaxSamples; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const auto expected = table::ExpectedTime(period, i);
            const std::string when = table::DayMonthYear(expected) + "\t" + table::HhMm(expected);
            file.Check(
                period, i, file_lines[at].substr(0, file_lines[at].find('\t', 12)),
                ToWindows1251(table::DayMonthYear(expected, true) + "\t" + table::HhMm(expected)));
            copy.Check(period, i, copy_lines[at].substr(0, copy_lines[at].rfind('\t')), when);
            minutes.Check(period, i, minute_lines[at].substr(0, minute_lines[at].find('\t')),
                          std::to_string(i * period));
            const table::ExpectedFields fields = table::FieldsOf(expected);
            table_time.Check(period, i, values.Value("Время", i).value_or(""),
                             std::to_string(fields.Hour) + ":" + table::HhMm(expected).substr(3));
            const std::string date =
                fields.Day == last_day
                    ? ""
                    : std::to_string(fields.Day) + " " +
                          LoggerState::MonthNamesGenitive[static_cast<std::size_t>(fields.Month)] +
                          " " + std::to_string(fields.Year);
            last_day = fields.Day;
            table_date.Check(period, i, values.Value("Дата", i).value_or(""), date);
        }
    }
    EXPECT_EQ(file.Count(), 0) << file.First();
    EXPECT_EQ(copy.Count(), 0) << copy.First();
    EXPECT_EQ(minutes.Count(), 0) << minutes.First();
    EXPECT_EQ(table_time.Count(), 0) << table_time.First();
    EXPECT_EQ(table_date.Count(), 0) << table_date.First();
}

// A downloaded mission starts on a second of its own, which the file drops: opened again,
// the mission starts on the minute and every line stays where it was.
TEST_P(SampleTimes, SavedOpenedAndSavedAgainIsTheSameFile) {
    for (int period = GetParam(); period < table::BlockEnd(GetParam()); ++period) {
        const auto kind = static_cast<ChipKind>(period % kChipProfiles.size());
        const auto downloaded = MakeMission(
            kMaxSamples, table::ToDateTime(table::kFirstSample + std::chrono::seconds{37}), period);
        const std::string saved = MissionFileBytes(kind, "Склад", "", *downloaded);
        const auto opened = ReadBytesAsMissionFile(saved);
        ASSERT_FALSE(opened.Error.has_value());
        ASSERT_EQ(opened.File->SampleRate, period);
        const std::string again = MissionFileBytes(opened.File->ChipType, opened.File->Comment1,
                                                   opened.File->Comment2, opened.File->Mission);
        ASSERT_EQ(again, saved) << ProfileOf(kind).Name << ", period " << period;
    }
}

// The lines of a mission file as older versions of the writer made them: the period as a fraction
// of a day in single precision, added to a double running time once per line.
std::string OldWriterFile(int period, int samples) {
    const float step = static_cast<float>(period / 1440.0);
    DateTime time = table::ToDateTime(table::kFirstSample);
    std::string text;
    for (int i = 0; i < samples; ++i, time += step) {
        text += FormatDdMmmYyyy(time) + "\t" + FormatHhMm(time) + "\t20,0\r\n";
    }
    return ToWindows1251(text);
}

// The fault the old files carry: a 47-minute mission runs a minute early from sample
// 70 on, a 255-minute one from its third line.
TEST(OldMissionFiles, RanAMinuteEarly) {
    for (const auto& [period, sample] : {std::pair{47, 70}, std::pair{255, 2}}) {
        const std::vector<std::string> lines = Lines(OldWriterFile(period, kMaxSamples));
        const auto early = table::ExpectedTime(period, sample) - std::chrono::minutes{1};
        EXPECT_EQ(lines[static_cast<std::size_t>(sample)].substr(0, 17),
                  ToWindows1251(table::DayMonthYear(early, true) + "\t" + table::HhMm(early)))
            << period;
    }
}

TEST_P(SampleTimes, FilesOfTheOldWriterOpenWithTheirPeriod) {
    for (int period = GetParam(); period < table::BlockEnd(GetParam()); ++period) {
        const std::string old = OldWriterFile(period, kMaxSamples);
        const std::vector<std::string> old_lines = Lines(old);
        const auto second = table::ExpectedTime(period, 1);
        if (old_lines[1].substr(0, 17) !=
            ToWindows1251(table::DayMonthYear(second, true) + "\t" + table::HhMm(second))) {
            // Here (8 of the periods from this start) even the second line ran early: the
            // period read from the first two lines is a minute short, as it always was.
            continue;
        }
        const auto opened = ReadBytesAsMissionFile(old);
        ASSERT_FALSE(opened.Error.has_value()) << period;
        EXPECT_EQ(opened.File->SampleRate, period);
        EXPECT_EQ(opened.File->Mission.SampleInterval, std::chrono::minutes{period});
        // Saved again, every line shows its sample's true minute.
        const std::vector<std::string> exact_lines =
            Lines(MissionFileBytes(ChipKind::Family21, "", "", opened.File->Mission));
        for (std::size_t i = 0; i < exact_lines.size(); ++i) {
            const auto expected = table::ExpectedTime(period, static_cast<int>(i));
            ASSERT_EQ(
                exact_lines[i].substr(0, exact_lines[i].find('\t', 12)),
                ToWindows1251(table::DayMonthYear(expected, true) + "\t" + table::HhMm(expected)))
                << "period " << period << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, SampleTimes, table::kPeriodBlocks, table::PeriodBlockName);

}  // namespace
}  // namespace zmt2::files
