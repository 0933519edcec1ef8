// The whole chain, with every program a process of its own: zmt2-cli (adapter type 1 on the
// COM number that port discovery gives a published port) -> pseudo-terminal -> usbqsd ->
// the serial port manager -> the driver's port functions -> bulk OUT -> the simulated
// chip's UART at the programmed rate -> the line-driver adapter -> 1-Wire line -> logger,
// and back through bulk IN. zmt2-cli runs with its default settings: every program switches
// the adapter to 115200 baud, and the next one finds it back at 9600, since closing the
// port drops DTR and RTS and the adapter loses its power. What zmt2-cli downloads through
// the chain is what the logger holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "usbqsd/host/tests/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using namespace usbqsd::host::testkit;

class ChainTest : public HostFixture {
protected:
    // zmt2-cli in the test's folder with adapter type 1 on COM`port`, finding the host's
    // links through USBQSD_RUN_DIR (and no other host's); its status, with its output in
    // out_ and err_.
    int Cli(const std::vector<std::string>& command, int port = 2) {
        std::ofstream(dir_ / "ZMT2.ini") << "[Config]\nPortType=1\nPortNumber=" << port << "\n";
        std::vector<std::string> arguments = {"--ini", (dir_ / "ZMT2.ini").string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return Run(arguments, {{"USBQSD_RUN_DIR", RunDir().string()}});
    }
    // status, start, download, stop and status again, each by a new zmt2-cli on COM2 with
    // the logger named `name`; what the download wrote.
    std::string MissionOn(const std::string& name) {
        EXPECT_EQ(Cli({"status"}), 0) << err_;
        EXPECT_THAT(out_, HasSubstr(name)) << out_;
        EXPECT_EQ(Cli({"start", "--period", "1", "--discard"}), 0) << err_;
        std::this_thread::sleep_for(std::chrono::seconds(2));  // some twenty samples
        EXPECT_EQ(Cli({"download"}), 0) << err_;
        const std::string downloaded = out_;
        EXPECT_EQ(Cli({"stop"}), 0) << err_;
        EXPECT_EQ(Cli({"status"}), 0) << err_;
        EXPECT_THAT(out_, HasSubstr(name)) << out_;
        return downloaded;
    }
    // zmt2-cli on its own emulated logger, without adapters.
    int Direct(const std::vector<std::string>& arguments) { return Run(arguments, {}); }

    std::string out_, err_;

private:
    int Run(const std::vector<std::string>& arguments,
            std::map<std::string, std::string> environment) {
        environment["XDG_STATE_HOME"] = (dir_ / "state").string();
        environment["TZ"] = "UTC-3";
        ChildProcess cli(ZMT2_CLI_PATH, arguments, dir_ / "cli", environment);
        const int status = cli.Wait(kLong * 3);
        out_ = cli.Out();
        err_ = cli.Err();
        return status;
    }
};

class ChainOverTty : public ChainTest, public testing::WithParamInterface<const char*> {};

TEST_P(ChainOverTty, StatusStartDownloadStopThroughAPublishedPort) {
    const std::string model = GetParam();
    const fs::path state = dir_ / (model + ".state");
    const std::string speed = "600";  // ten logger minutes a second
    ChildProcess adapter(
        LINE_DRIVER_PTY_PATH,
        {"--emulate=" + model, "--emulator-state", state.string(), "--emulator-speed", speed},
        dir_ / "adapter");
    std::string pty;
    ASSERT_TRUE(WaitUntil(kLong, [&] {
        std::istringstream(adapter.Out()) >> pty;
        return !pty.empty();
    })) << adapter.Err();

    ChildProcess& host = StartHost({"--simulate", "quad:loopback,tty:" + pty + ",none,none"});
    ASSERT_TRUE(LinksAppear({"COM1", "COM2", "COM3", "COM4"})) << host.Err();

    const std::string through_chain = MissionOn(model == "ds1923" ? "DS1923" : "0x21");
    EXPECT_EQ(StopHost(), 0) << host.Err();
    adapter.Signal(SIGTERM);
    ASSERT_EQ(adapter.Wait(kLong), 0) << adapter.Err();

    // The same logger, read without any adapter: the samples the chain brought are its own.
    ASSERT_EQ(Direct({"--emulate=" + model, "--emulator-state", state.string(), "--emulator-speed",
                      speed, "download"}),
              0)
        << err_;
    const std::string direct = out_;
    const std::size_t rows = std::count(through_chain.begin(), through_chain.end(), '\n');
    EXPECT_GT(rows, 2u) << through_chain;
    EXPECT_EQ(direct.substr(0, through_chain.size()), through_chain);
}

INSTANTIATE_TEST_SUITE_P(Loggers, ChainOverTty, testing::Values("ds1923", "type0"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ChainTest, TheHostsOwnOneWireFarEndAnswersLikeARealAdapter) {
    ChildProcess& host =
        StartHost({"--simulate", "dual:none,onewire:ds1922l", "--emulator-speed", "600"});
    ASSERT_TRUE(LinksAppear({"COM1", "COM2"})) << host.Err();
    const std::string downloaded = MissionOn("DS1922L");
    EXPECT_GT(std::count(downloaded.begin(), downloaded.end(), '\n'), 2) << downloaded;
    EXPECT_EQ(Cli({"status"}, 1), 3) << "an open line: no adapter answers";
    EXPECT_EQ(StopHost(), 0) << host.Err();
}

}  // namespace
