// The console's CSV and JSON of a mission: every sample at the first sample's time plus
// i periods, to the second, for every period of the loggers over a full mission; numbers
// rounded as every other view rounds them.
#include "zmt2/cli/sample_export.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zmt2/testing/sample_time_table.h"

namespace {

namespace table = zmt2::testing;
using zmt2::ChipKind;
using zmt2::files::MissionSnapshot;

// Splits at '\n' with the line ends dropped; a final '\n' adds no empty line, so a header and N
// rows give N + 1 lines.
std::vector<std::string> CsvLines(const std::string& csv) {
    std::vector<std::string> lines;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The parameter is the first period of one block from table::kPeriodBlocks.
class SampleExportTimes : public ::testing::TestWithParam<int> {};

TEST_P(SampleExportTimes, CsvAndJsonGiveEverySampleItsTime) {
    MissionSnapshot snapshot;
    snapshot.ChipType = ChipKind::DS1922L;
    zmt2::MissionData& mission = snapshot.Mission;
    // A full mission, so every sample time up to the last is checked for each period.
    mission.SampleCount = zmt2::kMaxSamples;
    mission.FirstSampleTime = table::ToDateTime(table::kFirstSample);
    int wrong = 0;
    // Every period from the block's first up to, but not including, BlockEnd of it.
    for (int period = GetParam(); period < table::BlockEnd(GetParam()); ++period) {
        mission.SampleInterval = std::chrono::minutes{period};
        const std::vector<std::string> csv = CsvLines(zmt2::cli::SampleTable(snapshot).Csv());
        const std::string json = zmt2::cli::SampleTable(snapshot).Json();
        ASSERT_EQ(csv.size(), std::size_t{zmt2::kMaxSamples} + 1);
        std::size_t at = 0;
        for (int i = 0; i < zmt2::kMaxSamples; ++i) {
            const std::string expected = table::IsoSeconds(table::ExpectedTime(period, i));
            // The row must start with the time; only as many characters as the expected text are
            // compared.
            const std::string row = csv[static_cast<std::size_t>(i) + 1].substr(0, expected.size());
            // Searches on from the last match, so the i-th "time" key belongs to sample i; 8 is
            // the length of the searched key text with its opening quote.
            at = json.find("\"time\":\"", at) + 8;
            const std::string sample = json.substr(at, expected.size());
            // Every mismatch is counted, but only the first three are reported, so one broken
            // period does not flood the output.
            if ((row != expected || sample != expected) && ++wrong <= 3) {
                ADD_FAILURE() << "period " << period << ", sample " << i << ": " << row << " / "
                              << sample << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Periods, SampleExportTimes, table::kPeriodBlocks, table::PeriodBlockName);

TEST(SampleExport, HalvesRoundAwayFromZero) {
    MissionSnapshot snapshot;
    snapshot.ChipType = ChipKind::DS1923;
    zmt2::MissionData& mission = snapshot.Mission;
    mission.SampleCount = 2;
    mission.FirstSampleTime = table::ToDateTime(table::kFirstSample);
    mission.SampleInterval = std::chrono::minutes{10};
    // 0.125 and 45.625 are exact in float, so these are true halves: 0.125 must give 0.13, -0.125
    // must give -0.13 and 45.625 must give 45.63.
    mission.Temperatures = {0.125f, -0.125f};
    // A zero humidity keeps both decimals: 0.00.
    mission.Humidities = {45.625f, 0.0f};
    const std::vector<std::string> csv = CsvLines(zmt2::cli::SampleTable(snapshot).Csv());
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_NE(csv[1].find(",0.13,45.63,"), std::string::npos) << csv[1];
    EXPECT_NE(csv[2].find(",-0.13,0.00,"), std::string::npos) << csv[2];
    const std::string json = zmt2::cli::SampleTable(snapshot).Json();
    EXPECT_NE(json.find("\"temperature\":0.13,\"humidity\":45.63"), std::string::npos) << json;
    EXPECT_NE(json.find("\"temperature\":-0.13,\"humidity\":0.00"), std::string::npos) << json;
}

}  // namespace
