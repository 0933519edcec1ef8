// The mission file format: the writer's bytes, the reader's quirks, round trips and the
// files the reader refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "test_missions.h"
#include "zmt2/files/mission_file_reader.h"
#include "zmt2/files/mission_file_writer.h"

namespace zmt2::files {
namespace {

using zmt2::ChipKind;

using testing::At;
using testing::Cp1251Lines;
using testing::Fixture;
using testing::MakeMission;
using testing::ReadBytes;
using testing::ReadBytesAsMissionFile;

// Reads a fixture through the reader. A read error adds a non-fatal failure naming the fixture,
// but the file is still returned so that the caller's expectations run.
std::unique_ptr<MissionFile> ReadFixture(const std::string& name) {
    auto outcome = ReadBytesAsMissionFile(ReadBytes(Fixture(name)));
    EXPECT_FALSE(outcome.Error.has_value()) << name;
    return std::move(outcome.File);
}

// The reader adds a thousandth to each value it reads, so 23.5 comes back as 23.501. The sum is
// taken in double and then narrowed to float, the same as the expected read values.
float ReadBack(double written) {
    return static_cast<float>(written + 0.001);
}

// The writer's output must match each fixture byte for byte. The cases cover Cyrillic comments, a
// lower comment with blanks around it, kNoComment against an empty string, and a non-round
// 47-minute period.
TEST(MissionFileWriter, WritesTheFilesOfTheFixturesByteForByte) {
    auto ds1922l = MakeMission(3, At(2017, 1, 5, 9, 5), 10);
    ds1922l->Temperatures[0] = 23.5f;
    ds1922l->Temperatures[1] = -0.5f;
    ds1922l->Temperatures[2] = 0.0f;
    auto ds1923 = MakeMission(2, At(2016, 12, 31, 23, 59), 1);
    ds1923->Temperatures[0] = 23.5f;
    ds1923->Humidities[0] = 45.6f;
    ds1923->Temperatures[1] = -12.3f;
    ds1923->Humidities[1] = 100.0f;
    // Three samples 47 minutes apart, at 20.0, 20.5 and 21.0.
    auto type0 = MakeMission(3, At(2019, 2, 14, 22, 30), 47, 20.0f, 0.5f);

    const struct {
        const char* fixture;
        ChipKind chip_type;
        std::string comment1;
        std::string comment2;
        // The reference binds to missions owned by the unique_ptrs above, which outlive the loop.
        const MissionData& mission;
    } cases[] = {
        {"ds1922l_comments.zmt", ChipKind::DS1922L, "Склад №3", "  Партия 17 ", *ds1922l},
        {"ds1923_midnight.zmt", ChipKind::DS1923, kNoComment, "", *ds1923},
        {"period_47.zmt", ChipKind::Family21, "", kNoComment, *type0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MissionFileBytes(c.chip_type, c.comment1, c.comment2, c.mission),
                  ReadBytes(Fixture(c.fixture)))
            << c.fixture;
    }
}

TEST(MissionFileWriter, WritesCommentsAsTheReaderTakesThem) {
    const std::string long_comment(200, 'x');
    // Each case gives the UTF-8 lines expected before the data line. An embedded CR LF comes out
    // as two blanks, tabs around a comment are trimmed, 200 characters are cut to kMaxLineLength,
    // and characters that Windows-1251 lacks become "?".
    const struct {
        std::string upper;
        std::string lower;
        std::string lines;  // UTF-8, before the data line
    } cases[] = {
        {"Комментарий", "", ""},
        {"   ", "Комментарий", "\r\n"},  // blanks only: an empty line, skipped when read
        {" Комментарий ", "", "Комментарий\r\n"},
        {"первая\r\nвторая", "\tнижний\t", "первая  вторая\r\nнижний\r\n"},
        {long_comment, "", std::string(kMaxLineLength, 'x') + "\r\n"},
        {"日本 °C", "", "?? °C\r\n"},
    };
    auto mission = MakeMission(1, At(2017, 1, 5, 9, 5), 10);
    // One sample: the day and the month abbreviation, the time, and the value with a decimal
    // comma, separated by tabs and ended by CR LF.
    const std::string data_line = "05 янв 2017\t09:05\t20,0\r\n";
    for (const auto& c : cases) {
        const std::string bytes = MissionFileBytes(ChipKind::Family21, c.upper, c.lower, *mission);
        // The expected lines are converted to Windows-1251 here, so the comparison is made on the
        // file's bytes.
        EXPECT_EQ(bytes, ToWindows1251(c.lines + data_line)) << c.upper;
        EXPECT_FALSE(ReadBytesAsMissionFile(bytes).Error.has_value()) << c.upper;
    }
}

// Each chip kind is written with its own period. The mission starts at 23:58 on 28 February 2021,
// so with a 1-minute period the third sample already falls on 1 March.
TEST(MissionFileFormat, RoundTripsEachLoggerType) {
    const struct {
        ChipKind chip_type;
        int minutes;
    } cases[] = {{ChipKind::Family21, 10},
                 {ChipKind::DS1922L, 1},
                 {ChipKind::DS1922T, 47},
                 {ChipKind::DS1923, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(zmt2::ProfileOf(c.chip_type).Name);
        // Temperatures repeat every 64 samples from -20 in steps of 0.5, so they run from -20 up
        // to -20 + 63 × 0.5 = 11.5.
        auto mission = MakeMission(300, At(2021, 2, 28, 23, 58), c.minutes, -20.0f, 0.5f);
        const std::string bytes = MissionFileBytes(c.chip_type, "Верх", "Низ", *mission);
        const auto read = ReadBytesAsMissionFile(bytes);
        ASSERT_FALSE(read.Error.has_value());
        const MissionFile& file = *read.File;

        EXPECT_EQ(file.ChipType, c.chip_type);
        EXPECT_EQ(file.Comment1, "Верх");
        EXPECT_EQ(file.Comment2, "Низ");
        EXPECT_EQ(file.Mission.SampleCount, 300);
        EXPECT_DOUBLE_EQ(file.Mission.FirstSampleTime, mission->FirstSampleTime);
        EXPECT_EQ(file.Mission.SampleInterval, mission->SampleInterval);
        EXPECT_EQ(file.SampleRate, c.minutes);
        EXPECT_EQ(std::tie(file.Year, file.Month, file.Day, file.Hour, file.Minute),
                  std::make_tuple(2021, 2, 28, 23, 58));
        EXPECT_FALSE(file.Truncated);
        // Each read temperature is the written one plus 0.001. Humidity is read back only for
        // DS1923; the other kinds read 0.
        for (std::size_t i = 0; i < 300; ++i) {
            ASSERT_EQ(file.Mission.Temperatures[i], ReadBack(mission->Temperatures[i])) << i;
            const float humidity =
                c.chip_type == ChipKind::DS1923 ? ReadBack(mission->Humidities[i]) : 0.0f;
            ASSERT_EQ(file.Mission.Humidities[i], humidity) << i;
        }
        // The extremes -20 and 11.5 read as -19.999 and 11.501: integer parts toward zero.
        EXPECT_EQ(file.LowAlarmT, -19);
        EXPECT_EQ(file.HighAlarmT, 11);
        // Each of the 300 samples falls inside a histogram class, so the counts add up to the
        // sample count.
        int counted = 0;
        for (const auto count : file.Mission.Histogram) counted += count;
        EXPECT_EQ(counted, 300);
        // Saving what was read gives the same file again, but for the 0.001 added.
        EXPECT_EQ(file.Mission.Histogram,
                  ReadBytesAsMissionFile(MissionFileBytes(c.chip_type, "Верх", "Низ", file.Mission))
                      .File->Mission.Histogram);
    }
}

TEST(MissionFileReader, ReadsTheWriterFixturesWithTheAddedThousandth) {
    const auto ds1922l = ReadFixture("ds1922l_comments.zmt");
    EXPECT_EQ(ds1922l->ChipType, ChipKind::DS1922L);
    EXPECT_EQ(ds1922l->Comment1, "Склад №3");
    // The blanks written around "  Партия 17 " are gone when the comment is read back.
    EXPECT_EQ(ds1922l->Comment2, "Партия 17");
    EXPECT_EQ(ds1922l->Mission.SampleCount, 3);
    EXPECT_FLOAT_EQ(ds1922l->Mission.Temperatures[0], 23.501f);
    EXPECT_FLOAT_EQ(ds1922l->Mission.Temperatures[1], -0.499f);
    EXPECT_FLOAT_EQ(ds1922l->Mission.Temperatures[2], 0.001f);
    EXPECT_DOUBLE_EQ(ds1922l->Mission.FirstSampleTime, At(2017, 1, 5, 9, 5));
    EXPECT_EQ(ds1922l->SampleRate, 10);
    EXPECT_EQ(ds1922l->LowAlarmT, 0);  // -0.499 toward zero
    EXPECT_EQ(ds1922l->HighAlarmT, 23);

    const auto ds1923 = ReadFixture("ds1923_midnight.zmt");
    EXPECT_EQ(ds1923->ChipType, ChipKind::DS1923);
    // The fixture written with kNoComment as its upper comment reads back with an empty Comment1.
    EXPECT_EQ(ds1923->Comment1, "");
    EXPECT_FLOAT_EQ(ds1923->Mission.Humidities[0], 45.601f);
    EXPECT_FLOAT_EQ(ds1923->Mission.Humidities[1], 100.001f);
    EXPECT_EQ(ds1923->LowAlarmT, -12);  // lowest -12,3
    EXPECT_EQ(ds1923->HighAlarmT, 23);  // highest 23,5
    EXPECT_EQ(ds1923->SampleRate, 1);   // 23:59 to 00:00 of the next day and year
    EXPECT_EQ(std::tie(ds1923->Year, ds1923->Month, ds1923->Day), std::make_tuple(2016, 12, 31));

    const auto type0 = ReadFixture("period_47.zmt");
    EXPECT_EQ(type0->ChipType, ChipKind::Family21);
    EXPECT_EQ(type0->SampleRate, 47);
    EXPECT_EQ(type0->Mission.SampleInterval, std::chrono::minutes(47));
}

TEST(MissionFileReader, KeepsTheQuirksThatFilesRelyOn) {
    const auto file = ReadFixture("reader_quirks.zmt");
    // The type line may follow a comment; a line of blanks is a comment; a later comment
    // replaces the lower one.
    EXPECT_EQ(file->ChipType, ChipKind::DS1922T);
    EXPECT_EQ(file->Comment1, "Первый комментарий");
    EXPECT_EQ(file->Comment2, "Третий");
    // "7 май 2018 9:00": one-digit day and hour, the nominative May.
    EXPECT_EQ(std::tie(file->Year, file->Month, file->Day, file->Hour, file->Minute),
              std::make_tuple(2018, 5, 7, 9, 0));
    EXPECT_DOUBLE_EQ(file->Mission.FirstSampleTime, At(2018, 5, 7, 9, 0));
    // The period comes from the first two lines; the later lines' dates are not used.
    EXPECT_EQ(file->SampleRate, 47);
    // "конец данных" ends the data; the data line after it is never read.
    ASSERT_EQ(file->Mission.SampleCount, 4);
    EXPECT_FLOAT_EQ(file->Mission.Temperatures[3], 88.001f);
    EXPECT_EQ(file->LowAlarmT, -12);
    EXPECT_EQ(file->HighAlarmT, 130);
    // DS1922T classes start at 0 °C: -12,3 falls into class 0, 130 is stored but beyond
    // class 63, 88 goes into class 44.
    const auto& histogram = file->Mission.Histogram;
    // Only three samples are counted: -12.3, one sample in class 11, and 88, while 130 lands in no
    // class.
    EXPECT_EQ(histogram[0], 1);
    EXPECT_EQ(histogram[11], 1);
    EXPECT_EQ(histogram[44], 1);
    // Four samples, but only three classes are filled, one count each.
    EXPECT_EQ(std::count(histogram.begin(), histogram.end(), 0), kHistogramClasses - 3);
}

// Three samples: 87.998 reads as 87.999, inside class 63; 88.0 reads as 88.001, above the top; and
// -55 goes into class 0.
TEST(MissionFileReader, CountsHotSamplesOnlyBelowTheTopOfTheLastClass) {
    // Class 63 of types 0, 1 and 3 ends at 88 °C; 87,998 + 0.001 is still in it.
    const auto file = ReadBytesAsMissionFile(Cp1251Lines(
        {"05 янв 2017\t09:05\t87,998", "05 янв 2017\t09:15\t88,0", "05 янв 2017\t09:25\t-55,0"}));
    ASSERT_FALSE(file.Error.has_value());
    EXPECT_EQ(file.File->Mission.Histogram[63], 1);
    EXPECT_EQ(file.File->Mission.Histogram[0], 1);
    // The sample above the top class is still kept as a sample, although no class counts it.
    EXPECT_EQ(file.File->Mission.SampleCount, 3);
}

// The first line is at 09:05 and every later line at 09:06, so the period taken from the first two
// lines is one minute. The values stay between 0.5 and 49.5.
TEST(MissionFileReader, TakesTheFirst2048DataLinesAndNotesTheRest) {
    for (const int lines : {2048, 2049, 3000}) {
        std::string text = "05 янв 2017\t09:05\t1,5\r\n";
        for (int i = 1; i < lines; ++i)
            text += "05 янв 2017\t09:06\t" + std::to_string(i % 50) + ",5\r\n";
        const auto read = ReadBytesAsMissionFile(ToWindows1251(text));
        ASSERT_FALSE(read.Error.has_value()) << lines;
        // The sample count stops at kMaxSamples. Truncated is set only when lines remain after it,
        // so exactly 2048 lines are not truncated.
        EXPECT_EQ(read.File->Mission.SampleCount, kMaxSamples) << lines;
        EXPECT_EQ(read.File->Truncated, lines > kMaxSamples) << lines;
    }
}

// Without a second data line there is no pair of times to take a period from, so both the rate and
// the interval stay zero.
TEST(MissionFileReader, GivesASingleDataLineNoPeriod) {
    const auto file = ReadFixture("single_line.zmt");
    EXPECT_EQ(file->Mission.SampleCount, 1);
    EXPECT_EQ(file->SampleRate, 0);
    EXPECT_EQ(file->Mission.SampleInterval, std::chrono::seconds(0));
}

// Each broken fixture must fail with its own problem and report the line the reader names. The
// line is 0 when there is no data line at all.
TEST(MissionFileReader, RefusesFilesThatCannotBeLoadedNamingTheLine) {
    const struct {
        const char* fixture;
        MissionFileProblem problem;
        int line;
    } cases[] = {
        {"no_data_line.zmt", MissionFileProblem::NoDataLine, 0},
        {"unknown_month.zmt", MissionFileProblem::UnknownMonth, 2},
        {"line_too_long.zmt", MissionFileProblem::LineTooLong, 1},
        {"binary.zmt", MissionFileProblem::BinaryData, 2},
        {"no_such_date.zmt", MissionFileProblem::BadDateTime, 1},
        {"not_a_number.zmt", MissionFileProblem::BadValue, 1},
        {"period_backwards.zmt", MissionFileProblem::BadPeriod, 2},
    };
    for (const auto& c : cases) {
        const auto read = ReadBytesAsMissionFile(ReadBytes(Fixture(c.fixture)));
        ASSERT_TRUE(read.Error.has_value()) << c.fixture;
        EXPECT_EQ(read.Error->Problem, c.problem) << c.fixture;
        EXPECT_EQ(read.Error->Line, c.line) << c.fixture;
    }
    // A comment that looks like a data line starts the data, here with no month.
    const auto comment = ReadBytesAsMissionFile(Cp1251Lines({"1 2 3 4 5"}));
    ASSERT_TRUE(comment.Error.has_value());
    EXPECT_EQ(comment.Error->Problem, MissionFileProblem::UnknownMonth);
    // Empty input has no data line, so reading it fails with NoDataLine.
    EXPECT_EQ(ReadBytesAsMissionFile("").Error->Problem, MissionFileProblem::NoDataLine);
}

}  // namespace
}  // namespace zmt2::files
