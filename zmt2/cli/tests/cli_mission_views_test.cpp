// What zmt2-cli exports and draws of a mission, set against the windows that show the
// same mission: the data tab's out-of-range events and histogram grid, the graph's
// colours. The missions are recorded in-process on a virtual clock (a day passes at once)
// by emulated loggers that keep their state in a file; the program then reads them as a
// process, as scripts run it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/app/data_tab.h"
#include "zmt2/cli/cli_program.h"
#include "zmt2/cli/logger_session.h"
#include "zmt2/cli/tests/cli_process_rig.h"
#include "zmt2/logger/text_format.h"

namespace {

using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;

// The fields of a CSV line; quoted fields lose their quotes.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) rows.push_back(CsvFields(line));
    return rows;
}

// "2026-03-14T15:00:00+03:00" as the program's local date-time.
zmt2::DateTime IsoTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << text;
    return zmt2::EncodeDateTime({y, mo, d, h, mi, s});
}

// The stroke colours of the lines drawn in an SVG picture.
std::set<std::string> LineColours(const std::string& svg) {
    std::set<std::string> colours;
    const std::regex group(R"re(<g [^>]*stroke="(#[0-9a-f]{6})"[^>]*>\s*<polyline)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), group);
         it != std::sregex_iterator(); ++it) {
        colours.insert((*it)[1]);
    }
    return colours;
}

class CliMissionViews : public zmt2::testing::CliProcessTest {
protected:
    // A mission of `model` with a sample every 10 minutes and the start options `range`,
    // recorded for a day and stopped.
    void RecordDay(const std::vector<std::string>& range) {
        std::vector<std::string> start = {"start", "--period", "10"};
        start.insert(start.end(), range.begin(), range.end());
        ASSERT_EQ(RunInProcess(start), 0);
        clock_.Advance(kDayMs);
        ASSERT_EQ(RunInProcess({"stop"}), 0);
    }

    int RunInProcess(std::vector<std::string> command) {
        std::vector<std::string> arguments = {"--emulate=" + model_, "--emulator-state",
                                              (dir_ / "state.bin").string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        std::ostringstream out;
        std::ostringstream err;
        const int status = zmt2::cli::RunCli(
            arguments, {out, err, clock_, platform::onewire::MakeAdapterLibrary, dir_});
        EXPECT_EQ(status, 0) << err.str();
        return status;
    }

    // The program's options for the logger, as the process takes them.
    std::string Logger() const { return "--emulate=" + model_ + " --emulator-state state.bin "; }

    // The mission downloaded in-process, as the worker gives it to the main window.
    void Download(zmt2::LoggerState& state) {
        platform::onewire::LibraryOptions options;
        options.emulate = {model_};
        options.emulator_state = (dir_ / "state.bin").string();
        options.clock = &clock_;
        const auto library = platform::onewire::MakeAdapterLibrary(options);
        std::ostringstream progress;
        state.DownloadRequest = true;
        zmt2::cli::RunLoggerSession(
            state, *library, clock_, progress,
            [](zmt2::LoggerState& s, const zmt2::cli::CycleView&) { return !s.DownloadRequest; });
    }

    std::string model_ = "type0";
    platform::VirtualClock clock_;
};

TEST_F(CliMissionViews, EventsAndHistogramAreTheDataTabs) {
    // A day swings across 18 to 22 °C both ways.
    RecordDay({"--low", "18", "--high", "22"});
    const zmt2::testing::CliResult events = Cli(Logger() + "download --events");
    ASSERT_EQ(events.status, 0) << events.err;
    const zmt2::testing::CliResult histogram = Cli(Logger() + "download --histogram");
    ASSERT_EQ(histogram.status, 0) << histogram.err;
    const zmt2::testing::CliResult json = Cli(Logger() + "--json download");
    ASSERT_EQ(json.status, 0) << json.err;

    zmt2::LoggerState state;
    zmt2::DataTab tab(state, nullptr);
    tab.PrepareGrids();
    Download(state);
    ASSERT_GT(state.Mission.SampleCount, 100);
    tab.TableHistDiapasonFill();
    tab.FillEventMemo();
    tab.FillHistogramGrid();
    const zmt2::MissionData& shown = state.Mission;

    const auto event_rows = CsvRows(events.out);
    ASSERT_FALSE(event_rows.empty());
    EXPECT_EQ(event_rows[0], (std::vector<std::string>{"kind", "threshold", "start", "stop",
                                                       "samples", "minutes"}));
    int low = 0;
    int high = 0;
    for (std::size_t i = 1; i < event_rows.size(); ++i) {
        const auto& row = event_rows[i];
        SCOPED_TRACE(events.out.substr(0, 2000));
        ASSERT_EQ(row.size(), 6u);
        const bool is_high = row[0] == "high";
        const std::size_t j = static_cast<std::size_t>(is_high ? high++ : low++);
        EXPECT_EQ(row[1], is_high ? "22" : "18");
        const double second = 1.0 / 86400;
        EXPECT_NEAR(IsoTime(row[2]), (is_high ? shown.HighEventStart : shown.LowEventStart)[j],
                    second);
        EXPECT_NEAR(IsoTime(row[3]), (is_high ? shown.HighEventStop : shown.LowEventStop)[j],
                    second);
        EXPECT_EQ(std::stoi(row[5]), (std::stoi(row[4]) - 1) * 10);
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    EXPECT_EQ(low, shown.LowEventCount);
    EXPECT_EQ(high, shown.HighEventCount);
    const QString memo = tab.Memo().toPlainText();
    EXPECT_EQ(memo.count(QStringLiteral("Старт")), low + high);

    const auto histogram_rows = CsvRows(histogram.out);
    ASSERT_EQ(histogram_rows.size(), 1u + zmt2::kHistogramClasses);
    EXPECT_EQ(histogram_rows[0], (std::vector<std::string>{"from", "to", "range", "count"}));
    EXPECT_EQ(histogram_rows[1], (std::vector<std::string>{"-40", "-38", "-40...-38,1", "0"}));
    const zmt2::StringGrid& grid = tab.HistGrid();
    int counted = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QString::fromStdString(histogram_rows[static_cast<std::size_t>(row)][2]),
                  grid.Cell(0, row));
        EXPECT_EQ(QString::fromStdString(histogram_rows[static_cast<std::size_t>(row)][3]),
                  grid.Cell(1, row));
        counted += grid.Cell(1, row).toInt();
    }
    EXPECT_EQ(histogram_rows.back()[3], std::to_string(shown.Histogram.back()));
    EXPECT_GT(counted, 100);

    // The JSON carries the same tables.
    EXPECT_THAT(json.out, HasSubstr("\"logger\":\"family 0x21\","));
    EXPECT_THAT(json.out, HasSubstr(",\"low\":18,\"high\":22,"));
    EXPECT_THAT(json.out, HasSubstr("\"histogram\":[{\"from\":-40,\"to\":-38,\"range\":"
                                    "\"-40...-38,1\",\"count\":0},"));
    const auto first_event = event_rows[1];
    EXPECT_THAT(json.out, HasSubstr("\"events\":[{\"kind\":\"" + first_event[0] +
                                    "\",\"threshold\":" + first_event[1] + ",\"start\":\"" +
                                    first_event[2] + "\""));
}

TEST_F(CliMissionViews, GraphPictureColoursTheCurveByTheRange) {
    RecordDay({"--low", "18", "--high", "22"});
    const zmt2::testing::CliResult plot = Cli(Logger() + "plot --out graph.svg");
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string svg = zmt2::testing::ReadWholeFile(dir_ / "graph.svg");
    const std::set<std::string> colours = LineColours(svg);
    // Below the range blue, inside green, above red.
    for (const char* colour : {"#0000ff", "#008000", "#ff0000"}) {
        EXPECT_TRUE(colours.contains(colour)) << colour;
    }
    // The axis title; the degree sign may come in a piece of its own.
    EXPECT_THAT(svg, HasSubstr("Температура, "));
    EXPECT_THAT(svg, Not(HasSubstr("Влажность, %")));
}

TEST_F(CliMissionViews, GraphPictureOfADs1923DrawsHumidityAndDewPoint) {
    model_ = "ds1923";
    RecordDay({});  // the whole range: every sample inside it
    const zmt2::testing::CliResult plot = Cli(Logger() + "plot --out graph.svg");
    ASSERT_EQ(plot.status, 0) << plot.err;
    const std::string svg = zmt2::testing::ReadWholeFile(dir_ / "graph.svg");
    const std::set<std::string> colours = LineColours(svg);
    EXPECT_TRUE(colours.contains("#008000"));
    EXPECT_FALSE(colours.contains("#ff0000"));
    EXPECT_FALSE(colours.contains("#0000ff"));
    EXPECT_TRUE(colours.contains("#800000")) << "the dew point, maroon";
    EXPECT_THAT(svg, HasSubstr("Влажность, %"));
}

TEST_F(CliMissionViews, PngOfTheRequestedSizeWithoutADisplay) {
    RecordDay({});
    // As from cron: no display, no session, and a platform that would need a display.
    const std::string no_display =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=xcb ";
    const zmt2::testing::CliResult plot =
        Cli(Logger() + "plot --histogram --out hist.PNG --width 640 --height=400", no_display);
    ASSERT_EQ(plot.status, 0) << plot.err;
    // The program's own messages, no warnings of Qt's about the session.
    EXPECT_THAT(plot.err, HasSubstr(" samples drawn into \"hist.PNG\".\n"));
    EXPECT_THAT(plot.err, Not(HasSubstr("XDG_RUNTIME_DIR")));
    const zmt2::testing::CliResult status = Cli(Logger() + "status", no_display);
    EXPECT_EQ(status.status, 0) << status.err;
    const std::string png = zmt2::testing::ReadWholeFile(dir_ / "hist.PNG");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto big_endian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(png[at + i]);
        return value;
    };
    EXPECT_EQ(big_endian(16), 640u);
    EXPECT_EQ(big_endian(20), 400u);
}

}  // namespace
