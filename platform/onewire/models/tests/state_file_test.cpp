// Keeping a logger's state between runs, and refusing state files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        directory =
            std::filesystem::temp_directory_path() /
            ("logger_state_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        path = (directory / "logger.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    Bytes FileBytes() const {
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void WriteFile(const Bytes& bytes) const {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Building a logger on the file fails with a message holding `reason`, and the file
    // stays as it was.
    void ExpectRefused(LoggerKind kind, const std::string& reason) {
        const Bytes before = FileBytes();
        try {
            MakeTestLogger(kind, clock, Constant(20.0), path);
            ADD_FAILURE() << "the state file was accepted";
        } catch (const StateFileError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        EXPECT_EQ(FileBytes(), before);
    }

    std::filesystem::path directory;
    std::string path;
    platform::VirtualClock clock;
};

TEST_F(StateFile, LoggerKeepsClockMissionAndMemoryAcrossRuns) {
    for (const LoggerKind kind : {LoggerKind::Type0, LoggerKind::Ds1923}) {
        SCOPED_TRACE(std::string(ModelName(kind)));
        std::filesystem::remove(path);
        platform::VirtualClock host;
        {
            auto logger = MakeTestLogger(kind, host, Constant(20.0), path);
            Master master(*logger);
            if (kind == LoggerKind::Type0) {
                ASSERT_TRUE(master.WriteMemory(0x20B, {0, 250, 1}));  // fresh memory is cleared
            } else {
                ASSERT_TRUE(master.WriteMemory(0x206, {1, 0}));
                master.Command(0xCC);
            }
            ASSERT_TRUE(master.WriteMemory(0x1C0, {15, 0xF0}));
            host.Advance(10 * kMinute);
        }
        host.Advance(5 * kMinute);  // the logger goes on while no program runs
        auto logger = MakeTestLogger(kind, host, Constant(20.0), path);
        Master master(*logger);
        const std::uint16_t mission_samples = kind == LoggerKind::Type0 ? 0x21A : 0x220;
        EXPECT_EQ(master.ReadByte(mission_samples), 15);  // at 12:01 to 12:15
        EXPECT_EQ(master.ReadByte(0x1C0), 15);
        EXPECT_EQ(master.ReadByte(0x201), 0x15);  // 12:15
    }
}

TEST_F(StateFile, DamagedForeignAndUnknownFilesAreRefusedAndLeftAlone) {
    { MakeTestLogger(LoggerKind::Type0, clock, Constant(20.0), path); }
    Bytes good = FileBytes();
    ASSERT_GT(good.size(), 100u);

    ExpectRefused(LoggerKind::Ds1923, "belongs to another logger");

    Bytes damaged = good;
    damaged[damaged.size() / 2] ^= 0x01;
    WriteFile(damaged);
    ExpectRefused(LoggerKind::Type0, "damaged");

    WriteFile(Bytes(good.begin(), good.begin() + 40));
    ExpectRefused(LoggerKind::Type0, "damaged");

    WriteFile({'[', 'Z', 'M', 'T', '2', ']', '\n'});
    ExpectRefused(LoggerKind::Type0, "not a logger state file");
}

TEST_F(StateFile, FailedSaveIsReported) {
    const std::string unreachable = (directory / "missing" / "logger.state").string();
    auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), unreachable);
    Master master(*logger);
    ASSERT_TRUE(master.WriteMemory(0x000, {0x01}));
    logger->OnReset();  // the end of the copy's transaction saves the change
    EXPECT_NE(logger->StateError().find("cannot be written"), std::string::npos);
    EXPECT_THROW(logger->SaveState(), StateFileError);
}

}  // namespace
}  // namespace platform::onewire::models::test
