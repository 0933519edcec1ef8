// Keeping a logger's state between runs, and refusing state files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include "platform/onewire/models/common/sample_schedule.h"
#include "test_logger.h"

namespace platform::onewire::models::test {
namespace {

// Each test gets its own folder under the temp directory, named from the run's random seed and the
// test's name. TearDown removes that folder and everything in it, including folders the tests
// create.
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
        // A missing file reads as no bytes.
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void WriteFile(const Bytes& bytes) const {
        // trunc drops whatever the file held, so a shorter payload really ends the file where its
        // bytes do.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Building a logger on the file fails with a message holding `reason`, and the file
    // stays as it was.
    void ExpectRefused(LoggerKind kind, const std::string& reason) {
        // Taken before the attempt, so a refusal that changed the file fails the check at the end.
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
    // For both families: start a mission, write 0x1C0, run 10 minutes, let the logger go, wait 5
    // minutes with no logger, then build it again on the same file.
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
                // On the 0x41 family Command sends the password and the dummy byte after 0xCC.
                master.Command(0xCC);
            }
            ASSERT_TRUE(master.WriteMemory(0x1C0, {15, 0xF0}));
            host.Advance(10 * kMinute);
        }
        host.Advance(5 * kMinute);  // the logger goes on while no program runs
        auto logger = MakeTestLogger(kind, host, Constant(20.0), path);
        Master master(*logger);
        // The sample counter lies at a different address in each family.
        const std::uint16_t mission_samples = kind == LoggerKind::Type0 ? 0x21A : 0x220;
        // 10 minutes with the logger and 5 without give one sample a minute, 15 in all, so the
        // time away was caught up.
        EXPECT_EQ(master.ReadByte(mission_samples), 15);  // at 12:01 to 12:15
        EXPECT_EQ(master.ReadByte(0x1C0), 15);
        // 0x15 matches the 12:15 above, so the logger's clock ran on too while no logger existed.
        EXPECT_EQ(master.ReadByte(0x201), 0x15);  // 12:15
    }
}

TEST_F(StateFile, DamagedForeignAndUnknownFilesAreRefusedAndLeftAlone) {
    { MakeTestLogger(LoggerKind::Type0, clock, Constant(20.0), path); }
    Bytes good = FileBytes();
    // Long enough that both the middle byte and a 40-byte cut fall inside the real file.
    ASSERT_GT(good.size(), 100u);

    // The file belongs to a Type0 ROM, so a Ds1923 must refuse it.
    ExpectRefused(LoggerKind::Ds1923, "belongs to another logger");

    Bytes damaged = good;
    // One flipped bit in the middle must be caught as damage.
    damaged[damaged.size() / 2] ^= 0x01;
    WriteFile(damaged);
    ExpectRefused(LoggerKind::Type0, "damaged");

    WriteFile(Bytes(good.begin(), good.begin() + 40));
    ExpectRefused(LoggerKind::Type0, "damaged");

    // Text that is no state file at all is refused with its own reason.
    WriteFile({'[', 'Z', 'M', 'T', '2', ']', '\n'});
    ExpectRefused(LoggerKind::Type0, "not a logger state file");
}

TEST_F(StateFile, StateThatCannotBeKeptIsReportedWithTheReason) {
    // The folder named missing is never created, so no file can be made there.
    const std::string unreachable = (directory / "missing" / "logger.state").string();
    try {
        MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), unreachable);
        ADD_FAILURE() << "a state file in a missing folder was taken";
    } catch (const StateFileWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(unreachable), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos);
    }

    // A folder standing at the path is refused as a StateFileError that quotes the path.
    std::filesystem::create_directory(path);  // a folder given as the state file
    try {
        MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), path);
        ADD_FAILURE() << "a folder was taken for a state file";
    } catch (const StateFileError& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + path + "\" is a folder"), std::string::npos)
            << error.what();
    }
    std::filesystem::remove(path);

    // The file's place is taken by a folder while the logger runs: its saves fail.
    auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), path);
    // The logger is built on a free path, then the path becomes a folder, so its later saves fail.
    std::filesystem::create_directory(path);
    Master master(*logger);
    ASSERT_TRUE(master.WriteMemory(0x000, {0x01}));
    // A save that fails at the end of a transaction does not throw; its reason is left in
    // StateNotice.
    logger->OnReset();  // the end of the copy's transaction saves the change
    EXPECT_NE(logger->StateNotice().find("\"" + path + "\" cannot be written: Is a directory"),
              std::string::npos)
        << logger->StateNotice();
    // SaveState called directly throws the write error instead.
    EXPECT_THROW(logger->SaveState(), StateFileWriteError);
    std::filesystem::remove(path);
    // With the folder gone, the same logger saves again and creates a regular file.
    logger->SaveState();
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// A program holds the state file while its logger exists; another waits, then gives up.
TEST_F(StateFile, SecondProgramOnTheFileWaitsAndGivesUpClearly) {
    // The first logger holds the file for as long as it exists.
    auto first = MakeTestLogger(LoggerKind::Ds1923, clock, Constant(20.0), path);
    const std::int64_t before = clock.TickMs();
    try {
        MakeTestLogger(LoggerKind::Ds1923, clock, Constant(20.0), path);
        ADD_FAILURE() << "two loggers held one state file";
    } catch (const StateFileError& error) {
        EXPECT_NE(std::string(error.what()).find("is in use by another program"), std::string::npos)
            << error.what();
    }
    // The wait is spent on the virtual clock, which must have moved by at least kStateFileWaitMs.
    EXPECT_GE(clock.TickMs() - before, kStateFileWaitMs);
    Master(*first).WriteMemory(0x1C0, {42});
    // Dropping the first logger releases the file and keeps the 42 written just before.
    first.reset();
    auto second = MakeTestLogger(LoggerKind::Ds1923, clock, Constant(20.0), path);
    EXPECT_EQ(Master(*second).ReadByte(0x1C0), 42);
}

// Where the fields of a payload lie (see the chips' Save).
constexpr std::size_t kFamily41Clock = 0x3000;
// As the cases below use them: the 0x41 clock's time sits at +0 and its saving time at +8. The
// schedule's first sample is at +0, its period at +8 and samples taken at +16.
constexpr std::size_t kFamily41Schedule = kFamily41Clock + 17;
constexpr std::size_t kFamily21Clock = 0x1800;
// The 0x21 mission block follows the 0x21 clock, whose day of the week sits at +17. Its period is
// at +8, start delay bytes at +32 and +34, and event log bytes from +36.
constexpr std::size_t kFamily21Mission = kFamily21Clock + 18;

// Eight bytes, least significant first, in two's complement, so -1 becomes eight 0xFF bytes.
void PutI64(Bytes& payload, std::size_t at, std::int64_t value) {
    for (int i = 0; i < 8; ++i) payload[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}
std::int64_t GetI64(const Bytes& payload, std::size_t at) {
    std::uint64_t value = 0;
    // Reads from the last byte down, which undoes PutI64.
    for (int i = 8; i-- > 0;) value = (value << 8) | payload[at + i];
    return static_cast<std::int64_t>(value);
}

// A file whose check sum is right but whose values no chip can have is refused, and left
// as it is.
TEST_F(StateFile, ImpossibleValuesAreRefused) {
    struct Case {
        const char* what;
        LoggerKind kind;
        std::function<void(Bytes&)> change;
        const char* reason;
    };
    // Five below the largest int64.
    const std::int64_t kTooFar = std::numeric_limits<std::int64_t>::max() - 5;
    const std::vector<Case> cases = {
        {"clock at the limit of its type", LoggerKind::Ds1923,
         [&](Bytes& p) { PutI64(p, kFamily41Clock, kTooFar); }, "clock outside the chip's calendar"},
        {"clock before 2000", LoggerKind::Type0,
         [](Bytes& p) { PutI64(p, kFamily21Clock, -1); }, "clock outside the chip's calendar"},
        {"saved in 1970 (the clock would read 2080)", LoggerKind::Ds1923,
         [](Bytes& p) { PutI64(p, kFamily41Clock + 8, 0); }, "saved at an impossible time"},
        {"period of 1 ms", LoggerKind::Ds1923,
         [](Bytes& p) { PutI64(p, kFamily41Schedule + 8, 1); }, "sample period the chip cannot have"},
        {"period of 16384 s", LoggerKind::Ds1922T,
         [](Bytes& p) { PutI64(p, kFamily41Schedule + 8, 16384 * 1000); },
         "sample period the chip cannot have"},
        {"period of 256 minutes", LoggerKind::Type0,
         [](Bytes& p) { PutI64(p, kFamily21Mission + 8, 256 * kMinute); },
         "sample period the chip cannot have"},
        {"first sample at the limit of its type", LoggerKind::Ds1923,
         [&](Bytes& p) { PutI64(p, kFamily41Schedule, kTooFar); }, "mission start outside"},
        {"samples taken at the limit of their type", LoggerKind::Ds1923,
         [&](Bytes& p) { PutI64(p, kFamily41Schedule + 16, kTooFar); }, "more samples than"},
        {"sample counter and samples taken differ", LoggerKind::Ds1922L,
         [](Bytes& p) { p[0x220] ^= 0x01; }, "sample counter does not match"},
        {"start delay beyond its register", LoggerKind::Type0,
         [](Bytes& p) { p[kFamily21Mission + 32] = 0x01; p[kFamily21Mission + 34] = 0x01; },
         "invalid mission start"},
        {"event without an entry", LoggerKind::Type0,
         [](Bytes& p) { p[kFamily21Mission + 36] = 0; p[kFamily21Mission + 37] = 1; p[kFamily21Mission + 38] = 1; },
         "invalid event log"},
        {"day of the week", LoggerKind::Type0, [](Bytes& p) { p[kFamily21Clock + 17] = 7; },
         "invalid day of the week"},
    };
    // Each case starts a fresh mission on a fresh file, changes one field of the payload and
    // expects the logger to refuse it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        {
            auto logger = MakeTestLogger(c.kind, clock, Constant(20.0), path);
            Master master(*logger);
            if (c.kind == LoggerKind::Type0) {
                ASSERT_TRUE(master.WriteMemory(0x20B, {0, 250, 1}));  // a mission starts
            } else {
                ASSERT_TRUE(master.WriteMemory(0x206, {1, 0}));
                master.Command(0xCC);
            }
            clock.Advance(3 * kMinute);
            master.ReadByte(0);  // two samples taken
        }
        const StateOwner owner{std::string(ModelName(c.kind)),
                               MakeRom(FamilyCode(c.kind), SerialNumber(c.kind, 0))};
        const Bytes file = FileBytes();
        Bytes payload = ParseStateFile(file, path, owner);
        c.change(payload);
        // The payload is wrapped again with a correct check sum, so any refusal comes from the
        // changed value alone.
        WriteFile(StateFileBytes(owner, payload));
        ExpectRefused(c.kind, c.reason);
    }
}

// A mission that owes more samples than the chip can count is refused; one owing fewer
// is caught up at once (the clock stands still here: speed 0).
TEST_F(StateFile, MissionsOwingSamplesAreCaughtUpWithinTheCounter) {
    const StateOwner owner{"ds1922l", MakeRom(FamilyCode(LoggerKind::Ds1922L),
                                              SerialNumber(LoggerKind::Ds1922L, 0))};
    {
        auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), path);
        Master master(*logger);
        ASSERT_TRUE(master.WriteMemory(0x206, {1, 0}));
        ASSERT_TRUE(master.WriteMemory(0x212, {0x03}));  // one sample a second
        master.Command(0xCC);
    }
    // The payload right after the one-a-second mission started. Each round changes only its first
    // sample time.
    const Bytes started = ParseStateFile(FileBytes(), path, owner);
    const std::int64_t saved = GetI64(started, kFamily41Clock);
    for (const std::int64_t owed : {std::int64_t{1000}, kMaxOwedSamples + 1}) {
        SCOPED_TRACE(owed);
        Bytes payload = started;
        // With a 1000 ms period, samples fall at first, first + 1000 and so on up to saved. Owed
        // 1000 puts first 999000 ms before saved, which gives 1000 samples.
        PutI64(payload, kFamily41Schedule, saved - (owed - 1) * 1000);  // first sample
        WriteFile(StateFileBytes(owner, payload));
        if (owed > kMaxOwedSamples) {
            ExpectRefused(LoggerKind::Ds1922L, "owes its mission more samples");
            continue;
        }
        // Speed 0 holds the logger's clock still, so the counter shows only the samples caught up
        // on loading.
        auto logger = MakeTestLogger(LoggerKind::Ds1922L, clock, Constant(20.0), path, 0.0);
        Master master(*logger);
        // The counter is three bytes from 0x220, least significant first.
        const std::uint32_t counted = master.ReadByte(0x220) | master.ReadByte(0x221) << 8 |
                                      master.ReadByte(0x222) << 16;
        EXPECT_EQ(counted, static_cast<std::uint32_t>(owed));
    }
}

}  // namespace
}  // namespace platform::onewire::models::test
