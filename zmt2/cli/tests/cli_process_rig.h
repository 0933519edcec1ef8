#pragma once
// zmt2-cli run as a process, as scripts run it: in a folder of the test's own (where its
// ZMT2.ini would be), three hours east of UTC, with stdout and stderr caught.
#include <gtest/gtest.h>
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

    CliResult Cli(const std::string& arguments) const {
        const std::filesystem::path out = dir_ / "stdout";
        const std::filesystem::path err = dir_ / "stderr";
        const std::string command = "cd '" + dir_.string() + "' && TZ=UTC-3 '" ZMT2_CLI_PATH "' " +
                                    arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(out), ReadWholeFile(err)};
    }

    std::filesystem::path dir_;
};

}  // namespace zmt2::testing
