// Command lines that zmt2-cli refuses before it looks for a logger, and what a valid one
// gives.
#include "zmt2/cli/cli_arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zmt2/cli/exit_status.h"

namespace {

using testing::HasSubstr;
using zmt2::cli::CliError;
using zmt2::cli::ParseCliArguments;

// Each case is a command line that ParseCliArguments must refuse by throwing CliError. Only a
// substring of the message is checked, so a case names just the phrase that identifies the
// refusal, e.g. "not both" for any pair of options that exclude each other.
TEST(CliArguments, RefusesWithAMessage) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Program options such as --emulate or --json may come before the command, but command options
    // are checked per command: --out is refused for status, --period for download, --events for
    // plot. --at must be a real calendar date, so 2026-02-30 is refused, and --json with a
    // CSV-only table asks for a CSV table.
    const Case cases[] = {
        {{}, "no command given"},
        {{"--bogus", "status"}, "unknown option \"--bogus\""},
        {{"fetch"}, "unknown command \"fetch\""},
        {{"status", "--out", "x.csv"}, "unknown option \"--out\""},
        {{"download", "--out", "x.txt"}, "must end in .zmt or .csv"},
        {{"start"}, "start needs --period MIN"},
        {{"start", "--period", "256"}, "--period must be 1 to 255 minutes"},
        {{"start", "--period", "1.5"}, "--period needs a whole number"},
        {{"start", "--period=5", "--delay", "3", "--at", "2026-03-15 10:00"}, "not both"},
        {{"start", "--period=5", "--at", "2026-02-30 10:00"}, "'YYYY-MM-DD HH:MM'"},
        {{"start", "--period=5", "--discard", "--save", "a.zmt"}, "not both"},
        {{"--emulator-speed", "10", "status"}, "need --emulate"},
        {{"--emulate=nosuch", "status"}, "nosuch"},
        {{"--json", "status", "--json"}, "--json is given twice"},
        {{"download", "--period", "5"}, "unknown option \"--period\""},
        {{"download", "--events", "--histogram"}, "not both"},
        {{"download", "--events", "--out", "e.zmt"}, "--out must end in .csv"},
        {{"--json", "download", "--histogram"}, "choose a CSV table"},
        {{"download", "--file="}, "--file needs a file name"},
        {{"plot"}, "plot needs --out"},
        {{"plot", "--out", "graph.jpg"}, "must end in .svg or .png"},
        {{"plot", "--out", "g.svg", "--width", "99"}, "--width must be 100 to 8000 pixels"},
        {{"plot", "--out", "g.svg", "--height", "tall"}, "--height needs a whole number"},
        {{"plot", "--out", "g.svg", "--events"}, "unknown option \"--events\""},
    };
    // A case that parses without throwing fails on its own. Every refusal must map to the
    // BadArgument exit status, and SCOPED_TRACE prints the argument list so a failing case can be
    // told apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        try {
            ParseCliArguments(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const CliError& error) {
            EXPECT_EQ(error.Status(), zmt2::cli::ExitStatus::BadArgument);
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

// Options are given both as "--opt value" and "--opt=value". --at also takes a T between date and
// time, and "--low -5" takes the negative number as the value, not as an option.
TEST(CliArguments, TakesProgramOptionsThenTheCommand) {
    const zmt2::cli::CliArguments parsed = ParseCliArguments(
        {"--emulate=ds1923", "--emulator-state", "s.bin", "--emulator-speed=60", "--ini", "my.ini",
         "--json", "--standard-speed", "start", "--period", "15", "--at=2026-03-15T08:30", "--low",
         "-5", "--rollover", "--no-set-clock", "--save", "old.csv"});
    EXPECT_EQ(parsed.Library.emulate, std::vector<std::string>{"ds1923"});
    EXPECT_TRUE(parsed.Library.standard_speed);
    EXPECT_EQ(parsed.Library.emulator_state, "s.bin");
    EXPECT_EQ(parsed.Library.emulator_speed, 60.0);
    EXPECT_EQ(parsed.Ini, "my.ini");
    EXPECT_TRUE(parsed.Json);
    EXPECT_EQ(parsed.Action, zmt2::cli::Command::Start);
    const zmt2::cli::StartArguments& start = parsed.Start;
    EXPECT_EQ(start.Period, 15);
    // At is optional, so ASSERT stops the test here rather than dereferencing an empty value
    // below.
    ASSERT_TRUE(start.At);
    EXPECT_EQ(start.At->Day, 15);
    EXPECT_EQ(start.At->Hour, 8);
    EXPECT_EQ(start.At->Minute, 30);
    EXPECT_EQ(start.Low, -5);
    // --high was not given, so High stays empty, and --no-set-clock turns SetClock off.
    EXPECT_FALSE(start.High);
    EXPECT_TRUE(start.RollOver);
    EXPECT_FALSE(start.SetClock);
    EXPECT_EQ(start.Save, "old.csv");
}

// Program options may also follow the command and still land in the program-wide fields, not the
// command's own ones.
TEST(CliArguments, TakesProgramOptionsAfterTheCommandToo) {
    const zmt2::cli::CliArguments parsed = ParseCliArguments(
        {"download", "--json", "--out", "a.csv", "--ini=my.ini", "--emulate", "ds1922l"});
    EXPECT_EQ(parsed.Action, zmt2::cli::Command::Download);
    EXPECT_TRUE(parsed.Json);
    EXPECT_EQ(parsed.Ini, "my.ini");
    EXPECT_EQ(parsed.Out, "a.csv");
    EXPECT_EQ(parsed.Library.emulate, std::vector<std::string>{"ds1922l"});
}

// Extensions are matched regardless of case: "e.CSV" and "h.PNG" are accepted. A .png ending sets
// Plot.Png, and --height left out gives 500.
TEST(CliArguments, DownloadAndPlotTakeAMissionFileAndTheirTables) {
    const zmt2::cli::CliArguments download =
        ParseCliArguments({"download", "--file", "old.zmt", "--events", "--out", "e.CSV"});
    EXPECT_EQ(download.File, "old.zmt");
    EXPECT_EQ(download.Table, zmt2::cli::CsvTable::Events);
    EXPECT_EQ(download.Out, "e.CSV");

    const zmt2::cli::CliArguments plot = ParseCliArguments(
        {"plot", "--histogram", "--out=h.PNG", "--width", "640", "--file", "m.zmt", "--json"});
    EXPECT_EQ(plot.Action, zmt2::cli::Command::Plot);
    EXPECT_TRUE(plot.Json);
    EXPECT_EQ(plot.File, "m.zmt");
    EXPECT_EQ(plot.Out, "h.PNG");
    EXPECT_TRUE(plot.Plot.Histogram);
    EXPECT_TRUE(plot.Plot.Png);
    EXPECT_EQ(plot.Plot.Width, 640);
    EXPECT_EQ(plot.Plot.Height, 500);
}

// -h or --help and --version are honoured even where the rest would be refused, such as the
// unknown command "bogus" after -h, or a command that would otherwise need more options.
TEST(CliArguments, HelpAndVersionWinOverEverythingElse) {
    const std::vector<std::vector<std::string>> help = {
        {"--help"}, {"-h", "bogus"}, {"start", "--help"}, {"status", "-h", "--json"}};
    for (const auto& arguments : help) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_TRUE(ParseCliArguments(arguments).ShowHelp);
    }
    EXPECT_TRUE(ParseCliArguments({"--version"}).ShowVersion);
    EXPECT_TRUE(ParseCliArguments({"start", "--version"}).ShowVersion);
}

}  // namespace
