#pragma once
// zmt2-cli run as a process, as scripts run it: in a folder of the test's own (where its
// ZMT2.ini would be), three hours east of UTC, with stdout and stderr caught; at once or
// in the background.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zmt2::testing {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CliProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = "zmt2_cli_" + std::to_string(::getpid()) + "_" +
                           test->test_suite_name() + "_" + test->name();
        std::replace(leaf.begin(), leaf.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() / leaf;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // `prefix` comes before the program, e.g. "env -u DISPLAY ".
    CliResult Cli(const std::string& arguments, const std::string& prefix = "") const {
        return Collect(std::system(Command(arguments, "cli", prefix).c_str()), "cli");
    }
    // Starts the program in the background; `tag` names its output files.
    pid_t Start(const std::string& arguments, const std::string& tag) const {
        const std::string command = Command(arguments, tag);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    }
    CliResult Finish(pid_t child, const std::string& tag) const {
        int raw = -1;
        ::waitpid(child, &raw, 0);
        return Collect(raw, tag);
    }
    // True while the program started in the background has not ended.
    static bool Running(pid_t child) {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // What the program started with `tag` has written to stderr so far.
    std::string Progress(const std::string& tag) const {
        return ReadWholeFile(dir_ / (tag + ".err"));
    }

    std::filesystem::path dir_;

private:
    std::string Command(const std::string& arguments, const std::string& tag,
                        const std::string& prefix = "") const {
        return "cd '" + dir_.string() + "' && TZ=UTC-3 " + prefix + "'" ZMT2_CLI_PATH "' " +
               arguments + " >'" + (dir_ / (tag + ".out")).string() + "' 2>'" +
               (dir_ / (tag + ".err")).string() + "'";
    }
    CliResult Collect(int raw, const std::string& tag) const {
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(dir_ / (tag + ".out")),
                ReadWholeFile(dir_ / (tag + ".err"))};
    }
};

}  // namespace zmt2::testing
