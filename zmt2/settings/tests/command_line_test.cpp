/*
 * Checks ParseCommandLine: values given after "=" or as the next argument reach the library
 * options, a comma-separated model list keeps repeated models, and unknown options, missing or bad
 * values, and emulator options without --emulate throw std::invalid_argument.
 */
#include "zmt2/settings/command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using zmt2::ParseCommandLine;

TEST(CommandLine, EmulatorAndSpeedOptionsReachTheLibraryOptions) {
    const zmt2::CommandLine none = ParseCommandLine({});
    EXPECT_TRUE(none.Library.emulate.empty());
    EXPECT_FALSE(none.Library.standard_speed);
    EXPECT_FALSE(none.ShowHelp);
    EXPECT_TRUE(ParseCommandLine({"--standard-speed"}).Library.standard_speed);

    const zmt2::CommandLine line = ParseCommandLine(
        {"--emulate=rom-only,rom-only", "--emulator-speed", "60", "--emulator-state=/tmp/s"});
    EXPECT_EQ(line.Library.emulate, (std::vector<std::string>{"rom-only", "rom-only"}));
    EXPECT_EQ(line.Library.emulator_speed, 60.0);
    EXPECT_EQ(line.Library.emulator_state, "/tmp/s");

    EXPECT_TRUE(ParseCommandLine({"--help"}).ShowHelp);
    EXPECT_TRUE(ParseCommandLine({"--version"}).ShowVersion);
}

TEST(CommandLine, BadOptionsAreRejected) {
    // "-platform offscreen" is rejected too, since any argument outside the listed options is an
    // error.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-platform", "offscreen"},
        {"--emulate"},
        {"--emulate="},
        {"--emulate=no-such-model"},
        {"--emulate=rom-only", "--emulator-speed=0"},
        {"--emulate=rom-only", "--emulator-speed", "fast"},
        {"--emulate=rom-only", "--emulator-state="},
        {"--emulator-state=/tmp/s"},
    };
    for (const auto& arguments : cases) {
        // Tags each case with its first argument, so a failure shows which row did not throw.
        SCOPED_TRACE(arguments.front());
        EXPECT_THROW(ParseCommandLine(arguments), std::invalid_argument);
    }
}

}  // namespace
