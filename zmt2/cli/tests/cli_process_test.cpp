// zmt2-cli run as a process, as scripts run it, against emulated loggers that keep their
// state in a file and whose clocks run fast: a mission started, recorded, stopped and
// downloaded as CSV and as a mission file, and each kind of failure with its exit status
// and message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/onewire/models/environment/daily_cycle.h"
#include "platform/onewire/models/logger_factory.h"
#include "zmt2/cli/tests/cli_process_rig.h"
#include "zmt2/files/mission_file_reader.h"
#include "zmt2/logger/ds1923.h"

namespace {

using zmt2::ChipKind;
using zmt2::testing::CliResult;
using zmt2::testing::ReadWholeFile;

using testing::HasSubstr;
namespace fs = std::filesystem;
namespace models = platform::onewire::models;

// The number after "key": in a JSON line; -1 without one.
int JsonInt(const std::string& json, const std::string& key) {
    const std::string name = "\"" + key + "\":";
    const auto at = json.find(name);
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + name.size());
}

using CliProcess = zmt2::testing::CliProcessTest;

// One row of the CSV.
struct CsvRow {
    std::int64_t chip_ms = 0;  // the logger clock's milliseconds since 2000-01-01
    double temperature = 0.0;
    double humidity = 0.0;
    double dew_point = 0.0;
};

std::vector<CsvRow> ParseCsv(const std::string& csv, bool humidity) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, humidity ? "time,temperature,humidity,dew_point" : "time,temperature");
    std::vector<CsvRow> rows;
    while (std::getline(lines, line)) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        char zone[8] = {};
        CsvRow row;
        const int fields =
            std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%d%6[^,],%lf,%lf,%lf", &y, &mo, &d, &h, &mi,
                        &s, zone, &row.temperature, &row.humidity, &row.dew_point);
        EXPECT_EQ(fields, humidity ? 10 : 8) << line;
        EXPECT_STREQ(zone, "+03:00") << line;
        using namespace std::chrono;
        const auto days = (sys_days{year{y} / mo / d} - sys_days{year{2000} / 1 / 1}).count();
        row.chip_ms = (((days * 24 + h) * 60 + mi) * 60 + s) * 1000LL;
        rows.push_back(row);
    }
    return rows;
}

struct MissionCase {
    const char* model;
    models::LoggerKind kind;
    ChipKind chip_type;
    double resolution;  // of the logger's temperature readings
};

void PrintTo(const MissionCase& c, std::ostream* out) {
    *out << c.model;
}

class CliMission : public CliProcess, public testing::WithParamInterface<MissionCase> {};

TEST_P(CliMission, StartRecordStopDownload) {
    const MissionCase& c = GetParam();
    const bool humidity = c.chip_type == ChipKind::DS1923;
    // Ten logger minutes pass in every second.
    const std::string logger =
        std::string("--emulate=") + c.model + " --emulator-state state.bin --emulator-speed 600 ";

    const CliResult started = Cli(logger + "--json start --period 1");
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_THAT(started.out, HasSubstr("\"started\":true,\"period\":1,"));

    int samples = 0;
    for (int attempt = 0; attempt < 30 && samples < 5; ++attempt) {
        const CliResult status = Cli(logger + "--json status");
        ASSERT_EQ(status.status, 0) << status.err;
        EXPECT_THAT(status.out, HasSubstr("\"running\":true"));
        if (humidity) {
            EXPECT_THAT(status.out, HasSubstr("\"dew_point\":"));
        }
        samples = JsonInt(status.out, "samples");
    }
    ASSERT_GE(samples, 5);

    const CliResult stopped = Cli(logger + "--json stop");
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    const int count = JsonInt(stopped.out, "samples");
    ASSERT_GE(count, samples);
    ASSERT_EQ(Cli(logger + "download --out mission.csv").status, 0);
    const CliResult zmt = Cli(logger + "--json download --out mission.zmt");
    ASSERT_EQ(zmt.status, 0) << zmt.err;
    EXPECT_EQ(JsonInt(zmt.out, "count"), count);

    const std::vector<CsvRow> rows = ParseCsv(ReadWholeFile(dir_ / "mission.csv"), humidity);
    ASSERT_EQ(static_cast<int>(rows.size()), count);
    std::ifstream in(dir_ / "mission.zmt", std::ios::binary);
    zmt2::files::MissionFile file;
    ASSERT_FALSE(zmt2::files::ReadMissionFile(in, file));
    EXPECT_EQ(file.ChipType, c.chip_type);
    EXPECT_EQ(file.SampleRate, 1);
    ASSERT_EQ(file.Mission.SampleCount, count);

    // What the logger was exposed to at each sample's time. A family-0x21 logger stamps
    // its mission to the minute, so the second it samples at is found: one second must
    // fit every sample.
    const models::DailyCycle weather({.seed = models::SerialNumber(c.kind, 0)});
    std::vector<int> seconds{0};
    if (!humidity) {
        for (int second = 1; second < 60; ++second) seconds.push_back(second);
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const CsvRow& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.chip_ms - rows[0].chip_ms, i * 60'000LL);
        // The mission file has one decimal less for the loggers without humidity, and
        // the reader adds 0.001.
        EXPECT_NEAR(file.Mission.Temperatures[static_cast<std::size_t>(i)], row.temperature,
                    humidity ? 0.006 : 0.051);
        std::erase_if(seconds, [&](int second) {
            const double expected = weather.At(row.chip_ms + second * 1000LL).temperature;
            return std::abs(row.temperature - expected) > c.resolution;
        });
        if (humidity) {
            EXPECT_NEAR(file.Mission.Humidities[static_cast<std::size_t>(i)], row.humidity, 0.006);
            EXPECT_NEAR(row.humidity, weather.At(row.chip_ms).humidity, 1.0);
            // As the graph draws it, from the sample's temperature and humidity.
            EXPECT_NEAR(row.dew_point,
                        zmt2::DewPoint(static_cast<float>(row.humidity),
                                       static_cast<float>(row.temperature)),
                        0.02);
        }
    }
    EXPECT_FALSE(seconds.empty()) << "the temperatures are not the logger's surroundings";

    // The header beside the CSV, and the whole mission as JSON.
    const std::string header = ReadWholeFile(dir_ / "mission.header.csv");
    EXPECT_THAT(header, HasSubstr(std::string("field,value\nlogger,") +
                                  (humidity ? "DS1923" : "family 0x21") + "\nrom,"));
    // The status tab's thresholds: a DS1923's calibration reads 85 °C back just below it.
    const std::string high = humidity ? "84" : "85";
    EXPECT_THAT(header, HasSubstr("\nfile,\nperiod,1\nlow,-40\nhigh," + high + "\nfirst_sample,"));
    EXPECT_THAT(header, HasSubstr("\ncount," + std::to_string(count) +
                                  "\nrollover,false\ncomment1,\ncomment2,\n"));
    const CliResult json = Cli(logger + "--json download");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr(",\"file\":null,\"period\":1,\"low\":-40,\"high\":" + high +
                                    ",\"first_sample\":\""));
    EXPECT_THAT(json.out, HasSubstr(",\"count\":" + std::to_string(count) +
                                    ",\"rollover\":false,\"comment1\":null,\"comment2\":null,"
                                    "\"samples\":[{\"time\":\""));
    EXPECT_THAT(json.out, HasSubstr(humidity ? "\"events\":null," : "\"events\":["));
    // One object for the mission, one per sample and one per histogram class (the whole
    // range gives no events).
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '{'),
              1 + count + zmt2::kHistogramClasses);
    if (humidity) {
        EXPECT_THAT(json.out, HasSubstr(",\"dew_point\":"));
    }

    // The mission file read back gives the download's samples: the same for a family-0x21
    // logger, whose mission starts on the minute; a DS1923 mission's seconds are not in
    // the file.
    const CliResult read_back = Cli(logger + "download --file mission.zmt");
    ASSERT_EQ(read_back.status, 0) << read_back.err;
    if (!humidity) {
        EXPECT_EQ(read_back.out, ReadWholeFile(dir_ / "mission.csv"));
    } else {
        const std::vector<CsvRow> again = ParseCsv(read_back.out, humidity);
        ASSERT_EQ(again.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_LT(rows[i].chip_ms - again[i].chip_ms, 60'000) << i;
            EXPECT_GE(rows[i].chip_ms - again[i].chip_ms, 0) << i;
            EXPECT_NEAR(again[i].temperature, rows[i].temperature, 0.006) << i;
            EXPECT_NEAR(again[i].humidity, rows[i].humidity, 0.006) << i;
        }
    }
    const CliResult file_json = Cli("--json download --file mission.zmt");
    ASSERT_EQ(file_json.status, 0) << file_json.err;
    EXPECT_THAT(file_json.out, HasSubstr(",\"rom\":null,\"file\":\"mission.zmt\",\"period\":1,"));
    EXPECT_THAT(file_json.out, HasSubstr(",\"rollover\":null,"));
    EXPECT_THAT(file_json.out, HasSubstr(",\"events\":null,"));
}

INSTANTIATE_TEST_SUITE_P(
    Loggers, CliMission,
    testing::Values(MissionCase{"ds1923", models::LoggerKind::Ds1923, ChipKind::DS1923, 0.2},
                    MissionCase{"type0", models::LoggerKind::Type0, ChipKind::Family21, 0.5}),
    [](const auto& info) { return std::string(info.param.model); });

TEST_F(CliProcess, EachFailureHasItsStatusAndMessage) {
    std::ofstream(dir_ / "lpt.ini") << "[Config]\nPortType=2\nPortNumber=9\n";
    fs::create_directory(dir_ / "folder.bin");
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"bad argument", "start --period 0", 2, "zmt2-cli: --period must be 1 to 255 minutes\n"},
        {"refused range", "--emulate=ds1922t start --period 5 --low -10", 2,
         "zmt2-cli: --low must be 0 to 125 °C for a DS1922T\n"},
        {"adapter", "--ini lpt.ini status", 3, "zmt2-cli: adapter: "},
        {"no logger", "--emulate=rom-only status", 4, "zmt2-cli: no logger on the line\n"},
        {"state file in a missing folder",
         "--emulate=ds1923 --emulator-state missing/s.bin start --period 1", 7,
         "zmt2-cli: logger state file \"missing/s.bin\" cannot be written: No such file or "
         "directory\n"},
        {"a folder as state file", "--emulate=ds1923 --emulator-state folder.bin status", 3,
         "zmt2-cli: adapter: logger state file \"folder.bin\" is a folder, not a file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
    }
}

// A status started while a start runs on the same logger waits for it, and sees (and
// keeps) the mission it started.
TEST_F(CliProcess, ProgramsSharingALoggerSeeEachOthersChanges) {
    const std::string logger = "--emulate=ds1923 --emulator-state state.bin --emulator-speed 60 ";
    const pid_t start = Start(logger + "--json start --period 1", "start");
    // The start has served the logger once: it holds the logger and has not started yet.
    while (Progress("start").empty() && Running(start)) ::usleep(10'000);
    const CliResult status = Cli(logger + "--json status");
    const CliResult started = Finish(start, "start");
    ASSERT_EQ(started.status, 0) << started.err;
    EXPECT_THAT(started.out, HasSubstr("\"started\":true"));
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("\"running\":true"));

    const CliResult after = Cli(logger + "--json status");
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_THAT(after.out, HasSubstr("\"running\":true"));
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr(".tmp-")));
    }
}

// Two downloads of different loggers at once both note theirs in ZMT2.ini.
TEST_F(CliProcess, DownloadsAtOnceBothNoteTheirMission) {
    const std::string first = "--emulate=ds1923 --emulator-state first.bin --emulator-speed 600 ";
    const std::string second = "--emulate=type0 --emulator-state second.bin --emulator-speed 600 ";
    ASSERT_EQ(Cli(first + "start --period 1").status, 0);
    ASSERT_EQ(Cli(second + "start --period 1").status, 0);
    ASSERT_EQ(Cli(first + "stop").status, 0);
    ASSERT_EQ(Cli(second + "stop").status, 0);

    const pid_t a = Start(first + "download --out first.zmt", "first");
    const pid_t b = Start(second + "download --out second.zmt", "second");
    const CliResult first_download = Finish(a, "first");
    const CliResult second_download = Finish(b, "second");
    ASSERT_EQ(first_download.status, 0) << first_download.err;
    ASSERT_EQ(second_download.status, 0) << second_download.err;
    // Each mission counts as downloaded: a start goes ahead without --save or --discard.
    EXPECT_EQ(Cli(first + "start --period 1").status, 0) << ReadWholeFile(dir_ / "ZMT2.ini");
    EXPECT_EQ(Cli(second + "start --period 1").status, 0) << ReadWholeFile(dir_ / "ZMT2.ini");
}

}  // namespace
