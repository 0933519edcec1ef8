// zmt2-cli run in-process on a virtual clock against emulated loggers that keep their
// state in a file between runs, as the program runs against them: what a start does with
// samples that were never downloaded, and a link that keeps failing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/clock/virtual_clock.h"
#include "platform/onewire/library_factory.h"
#include "zmt2/cli/cli_program.h"
#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/tests/emulated_line_rig.h"

namespace {

using testing::HasSubstr;
using zmt2::cli::ExitStatus;
namespace fs = std::filesystem;

constexpr std::int64_t kMinuteMs = 60'000;

struct Result {
    ExitStatus status;
    std::string out;
    std::string err;
};

class CliSession : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zmt2_cli_session_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(std::vector<std::string> arguments) {
        std::ostringstream out;
        std::ostringstream err;
        const zmt2::cli::CliEnvironment environment{
            out, err, clock_,
            [this](const platform::onewire::LibraryOptions& options)
                -> std::unique_ptr<platform::onewire::AdapterLibrary> {
                inner_ = platform::onewire::MakeAdapterLibrary(options);
                if (after_library_) after_library_();
                auto tapped = std::make_unique<zmt2::testing::TappedLibrary>(*inner_);
                if (tamper_) tapped->SetTamper(0x55, tamper_);
                return tapped;
            },
            dir_};
        const int status = zmt2::cli::RunCli(arguments, environment);
        inner_.reset();  // the loggers save their state
        return {static_cast<ExitStatus>(status), out.str(), err.str()};
    }

    // Runs after the library is made (the loggers hold their state files).
    std::function<void()> after_library_;

    // The options that put an emulated `model` with state file `name` on the line.
    std::vector<std::string> Logger(const std::string& model, const std::string& name,
                                    std::vector<std::string> command) {
        std::vector<std::string> arguments{"--emulate=" + model, "--emulator-state",
                                           (dir_ / name).string()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    // A mission of one-minute samples, stopped after `minutes`; its sample count.
    int RecordAndStop(const std::string& model, const std::string& name, int minutes) {
        EXPECT_EQ(Run(Logger(model, name, {"start", "--period", "1"})).status, ExitStatus::Ok);
        clock_.Advance(minutes * kMinuteMs);
        const Result stopped = Run(Logger(model, name, {"--json", "stop"}));
        EXPECT_EQ(stopped.status, ExitStatus::Ok) << stopped.err;
        const auto at = stopped.out.find("\"samples\":");
        return at == std::string::npos ? -1 : std::atoi(stopped.out.c_str() + at + 10);
    }

    static int CountLines(const fs::path& file) {
        std::ifstream in(file);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    fs::path dir_;
    platform::VirtualClock clock_;
    std::unique_ptr<platform::onewire::AdapterLibrary> inner_;
    zmt2::testing::TappedLibrary::Tamper tamper_;
};

TEST_F(CliSession, StartKeepsSamplesThatWereNeverDownloaded) {
    struct Way {
        const char* name;
        std::vector<std::string> before;  // a command run before the start
        std::vector<std::string> start_options;
        const char* saved;  // the file that must hold the samples, or ""
    };
    const Way ways[] = {
        {"downloaded first", {"download", "--out", (dir_ / "first.csv").string()}, {}, "first.csv"},
        {"saved by the start", {}, {"--save", (dir_ / "kept.csv").string()}, "kept.csv"},
        {"discarded", {}, {"--discard"}, ""},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string state = std::string(way.name) + ".bin";
        const int samples = RecordAndStop("ds1922l", state, 30);
        ASSERT_GT(samples, 20);

        const Result refused = Run(Logger("ds1922l", state, {"start", "--period", "5"}));
        EXPECT_EQ(refused.status, ExitStatus::Refused);
        EXPECT_THAT(refused.err, HasSubstr("samples that were never downloaded"));

        if (!way.before.empty()) {
            ASSERT_EQ(Run(Logger("ds1922l", state, way.before)).status, ExitStatus::Ok);
        }
        std::vector<std::string> start{"--json", "start", "--period", "5"};
        start.insert(start.end(), way.start_options.begin(), way.start_options.end());
        const Result started = Run(Logger("ds1922l", state, start));
        ASSERT_EQ(started.status, ExitStatus::Ok) << started.err;
        EXPECT_THAT(started.out, HasSubstr("\"started\":true"));
        if (*way.saved != '\0') {
            EXPECT_EQ(CountLines(dir_ / way.saved), 1 + samples);
        }
        const Result status = Run(Logger("ds1922l", state, {"--json", "status"}));
        EXPECT_THAT(status.out, HasSubstr("\"samples\":0,"));
        EXPECT_THAT(status.out, HasSubstr("\"running\":true"));
        EXPECT_THAT(status.out, HasSubstr("\"period\":5,"));
    }
}

TEST_F(CliSession, ALinkThatKeepsFailingIsALinkError) {
    ASSERT_EQ(Run(Logger("ds1923", "s.bin", {"start", "--period", "1"})).status, ExitStatus::Ok);
    clock_.Advance(20 * kMinuteMs);
    // Every read of the log pages (from page 128 on) arrives with a broken CRC.
    tamper_ = [](std::vector<std::uint8_t>& answer) {
        if (answer.size() > 12 && answer[9] == 0x69 && (answer[10] | answer[11] << 8) >= 0x1000) {
            answer.back() ^= 0xFF;
        }
    };
    const Result result = Run(Logger("ds1923", "s.bin", {"--json", "download"}));
    EXPECT_EQ(result.status, ExitStatus::LinkError);
    EXPECT_THAT(result.err,
                HasSubstr("zmt2-cli: link error: Чтение журнала температуры...ошибка\n"));
    EXPECT_EQ(result.out,
              "{\"error\":\"link error\",\"message\":\"link error: Чтение журнала "
              "температуры...ошибка\"}\n");
}

TEST_F(CliSession, AFileThatCannotBeWrittenKeepsTheSamples) {
    ASSERT_GT(RecordAndStop("type0", "t.bin", 5), 0);
    const std::string file = (dir_ / "missing" / "mission.zmt").string();
    const Result failed = Run(Logger("type0", "t.bin", {"download", "--out", file}));
    EXPECT_EQ(failed.status, ExitStatus::Output);
    EXPECT_THAT(failed.err, HasSubstr("zmt2-cli: cannot write \"" + file + "\": No such file or directory\n"));
    // Not counted as downloaded.
    EXPECT_EQ(Run(Logger("type0", "t.bin", {"start", "--period", "1"})).status,
              ExitStatus::Refused);
}

// A logger whose state file cannot be written loses what the command did: the command
// fails with the file's exit status, naming the file and the reason.
TEST_F(CliSession, AStateFileThatCannotBeWrittenFailsTheCommand) {
    const fs::path state = dir_ / "s.bin";
    after_library_ = [&] { fs::create_directory(state); };  // its place is taken
    const Result result = Run(Logger("ds1922l", "s.bin", {"start", "--period", "1"}));
    EXPECT_EQ(result.status, ExitStatus::Output) << result.err;
    EXPECT_THAT(result.err, HasSubstr("zmt2-cli: logger state file \"" + state.string() +
                                      "\" cannot be written: Is a directory\n"));
}

}  // namespace
