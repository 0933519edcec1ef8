// The command line, where the registry file is, and starting the debug monitor.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "usbqsc/app/command_line.h"
#include "usbqsc/app/debug_monitor.h"
#include "usbqsc/app/registry_location.h"

namespace usbqsc {
namespace {

TEST(CommandLineTest, OptionsAndMistakes) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string registry;
    };
    // The table maps each argument list to the expected action; only a Run action carries a
    // registry path. With both options given, --version then --help ends in Help. A --registry
    // option with no value, or with an empty value, is an error, as are an unknown option and a
    // bare argument.
    const Case cases[] = {
        {{}, Action::Run, ""},
        {{"--registry", "/tmp/r.db"}, Action::Run, "/tmp/r.db"},
        {{"--registry=/tmp/r.db"}, Action::Run, "/tmp/r.db"},
        {{"--help"}, Action::Help, ""},
        {{"--version", "--help"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"--registry"}, Action::Error, ""},
        {{"--registry="}, Action::Error, ""},
        {{"--verbose"}, Action::Error, ""},
        {{"COM5"}, Action::Error, ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(line.registry, c.registry);
        // An error text is present exactly when the action is Error.
        EXPECT_EQ(line.error.empty(), c.action != Action::Error);
    }
    EXPECT_NE(ParseCommandLine({"--verbose"}).error.find("'--verbose'"), std::string::npos);
    EXPECT_NE(Usage().find("--registry FILE"), std::string::npos);
}

TEST(CommandLineTest, RegistryFileOfRootAndOfUsers) {
    // For root, the fixed system path is used and the other two arguments are ignored.
    EXPECT_EQ(DefaultRegistryPath(true, "/x", "/root"), "/var/lib/usbqsd/registry.db");
    EXPECT_EQ(DefaultRegistryPath(false, "/home/u/.state", "/home/u"),
              "/home/u/.state/usbqsd/registry.db");
    // A null state folder, or a relative one, falls back to home/.local/state.
    EXPECT_EQ(DefaultRegistryPath(false, nullptr, "/home/u"),
              "/home/u/.local/state/usbqsd/registry.db");
    EXPECT_EQ(DefaultRegistryPath(false, "relative", "/home/u"),
              "/home/u/.local/state/usbqsd/registry.db");
}

TEST(DebugMonitorTest, StartsDetachedOrSaysWhyNot) {
    int argc = 1;
    char name[] = "usbqsc_rules_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QString reason;
    // A program that cannot be found fails at once, and the reason names it.
    EXPECT_FALSE(MakeMonitorStarter("usbqsc-test-no-such-monitor")(&reason));
    EXPECT_EQ(reason, "usbqsc-test-no-such-monitor was not found");
    // Started without waiting for it to end.
    EXPECT_TRUE(MakeMonitorStarter("true")(&reason));
}

}  // namespace
}  // namespace usbqsc
