/*
 * Tests start-up settings loading, integer parsing, window placement and path building, using real
 * files. IniFolder gives each test a fresh folder under the test temp directory and removes it
 * afterwards; Store writes or deletes ZMT2.ini and Load reads it back, so a case can compare the
 * file before and after loading. The table-driven cases run in loops, with SCOPED_TRACE naming
 * each row.
 */
#include "zmt2/settings/startup_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "zmt2/settings/app_paths.h"
#include "zmt2/settings/profile_values.h"
#include "zmt2/settings/window_placement.h"

namespace {

namespace fs = std::filesystem;
using platform::profile::ProfileFile;

class IniFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep separate tests and parallel runs from sharing a
        // folder.
        dir_ = fs::path(::testing::TempDir()) /
               ("zmt2_settings_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Clears anything left from an earlier run whose TearDown never ran.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Ini() const { return dir_ / "ZMT2.ini"; }
    void Store(const std::optional<std::string>& content) const {
        // With nullopt no file is left behind, which is how the missing-file case is set up.
        fs::remove(Ini());
        if (content) std::ofstream(Ini(), std::ios::binary) << *content;
    }
    // nullopt when there is no file, so the "no file" case also checks that loading did not create
    // one.
    std::optional<std::string> Load() const {
        std::ifstream in(Ini(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// One row of the start-up table: the stored file, the expected state values and the expected file
// afterwards.
struct SettingsCase {
    const char* what;
    std::optional<std::string> file;
    int port_number;
    int port_type;
    bool service_mode;
    // The file afterwards; empty: unchanged.
    std::optional<std::string> file_after;
};

// Only out-of-range ports and unknown types are written back; "2.5" and "USB" count as missing and
// fall back to 1 without a write; USB forces port 1 in the state while the file keeps 4; and the
// "[config] super=Yes" row expects section and key names to match regardless of case.
TEST_F(IniFolder, PortNumberAndTypeFollowTheStartUpRules) {
    const SettingsCase cases[] = {
        {"no file", std::nullopt, 1, 1, false, std::nullopt},
        {"port 0", "[Config]\nPortNumber=0\n", 1, 1, false, "[Config]\nPortNumber=1\n"},
        {"port 31", "[Config]\nPortNumber=31\nPortType=5\n", 1, 5, false,
         "[Config]\nPortNumber=1\nPortType=5\n"},
        {"port 30, LPT", "[Config]\nPortNumber=30\nPortType=2\n", 30, 2, false, std::nullopt},
        {"port not a number", "[Config]\nPortNumber=2.5\n", 1, 1, false, std::nullopt},
        {"USB always on port 1", "[Config]\nPortNumber=4\nPortType=6\n", 1, 6, false, std::nullopt},
        {"the instrument works as a COM adapter", "[Config]\nPortNumber=3\nPortType=9\n", 3, 1,
         false, std::nullopt},
        {"unknown type", "[Config]\nPortNumber=3\nPortType=3\n", 3, 1, false,
         "[Config]\nPortNumber=3\nPortType=1\n"},
        {"type not a number: missing", "[Config]\nPortType=USB\n", 1, 1, false, std::nullopt},
        {"service mode", "[config]\nsuper=Yes\n", 1, 1, true, std::nullopt},
        {"lower-case y is no", "[Config]\nSuper=y\n", 1, 1, false, std::nullopt},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.file);
        zmt2::LoggerState state;
        zmt2::LoadStartupSettings(ProfileFile(Ini()), state);
        EXPECT_EQ(state.PortNumber.load(), c.port_number);
        EXPECT_EQ(state.PortType.load(), c.port_type);
        EXPECT_EQ(state.ServiceMode.load(), c.service_mode);
        // With no file_after, the file must be exactly what was stored.
        EXPECT_EQ(Load(), c.file_after ? c.file_after : c.file);
    }
}

// The first part starts with two flags off and expects all six on, so a missing file applies each
// default of true over whatever the state held.
TEST_F(IniFolder, FlagsAreOnOnlyForAnUpperCaseY) {
    Store(std::nullopt);
    zmt2::LoggerState defaults;
    defaults.FlagAskNeed = false;
    defaults.FlagClockStopNeed = false;
    zmt2::LoadStartupSettings(ProfileFile(Ini()), defaults);
    EXPECT_TRUE(defaults.FlagComment1ToHeader && defaults.FlagComment2ToHeader &&
                defaults.FlagDateToHeader && defaults.FlagTimeToHeader && defaults.FlagAskNeed &&
                defaults.FlagClockStopNeed);

    // Empty, "y", "N" and "no" all read as off; only "Yes", starting with an upper-case 'Y', reads
    // as on.
    Store(
        "[Config]\nFlagComment1ToHeader=\nFlagComment2ToHeader=y\nFlagDateToHeader=N\n"
        "FlagTimeToHeader=Yes\nFlagAskNeed=no\nFlagClockStopNeed=N\n");
    zmt2::LoggerState state;
    zmt2::LoadStartupSettings(ProfileFile(Ini()), state);
    EXPECT_FALSE(state.FlagComment1ToHeader);
    EXPECT_FALSE(state.FlagComment2ToHeader);
    EXPECT_FALSE(state.FlagDateToHeader);
    EXPECT_TRUE(state.FlagTimeToHeader);
    EXPECT_FALSE(state.FlagAskNeed);
    EXPECT_FALSE(state.FlagClockStopNeed);
}

// "99999999999" is above the int range, and "0x10" stops at the 'x', so both count as missing.
TEST(ProfileValues, OnlyWholeDecimalNumbersCount) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"12", 12},
                 {"-3", -3},
                 {"+7", 7},
                 {"0", 0},
                 {"", std::nullopt},
                 {"1.5", std::nullopt},
                 {"12a", std::nullopt},
                 {"+-1", std::nullopt},
                 {"0x10", std::nullopt},
                 {"+", std::nullopt},
                 {"99999999999", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zmt2::ParseInteger(c.text), c.value);
    }
}

TEST(WindowPlacement, CentresByDefaultAndPullsBackFromTheEdges) {
    using zmt2::PositionPx;
    const zmt2::ExtentPx screen{1024, 768};
    // 1024 - 426 = 598 and 768 - 385 = 383; centring halves these to 299 and 191, and a Top of 384
    // lands at 383 - 25 = 358.
    const zmt2::ExtentPx window{426, 385};  // limits: Left 598, Top 383
    const struct {
        const char* what;
        std::optional<int> left, top;
        PositionPx expected;
    } cases[] = {
        {"nothing stored: centred", std::nullopt, std::nullopt, {299, 191}},
        {"within the screen", 10, 20, {10, 20}},
        {"on the limits", 598, 383, {598, 383}},
        {"beyond the limits", 599, 384, {598, 358}},
        {"far beyond", 5000, 5000, {598, 358}},
        {"negative", -1, -40, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zmt2::PlaceWindow(c.left, c.top, screen, window), c.expected);
    }
    // Odd free space rounds down: (1023 - 426) / 2 = 298 and (767 - 385) / 2 = 191.
    EXPECT_EQ(zmt2::PlaceWindow({}, {}, {1023, 767}, window), (PositionPx{298, 191}));
}

// Left "abc" is missing, so it centres at (800 - 400) / 2 = 200, and Top -3 becomes 0; after the
// write, the lower-case section name is expected to find the new values, while FormConfig keeps
// its own.
TEST_F(IniFolder, StoredPositionsAreReadAndWrittenPerSection) {
    Store("[FormMain]\nLeft=abc\nTop=-3\n[FormConfig]\nLeft=40\nTop=50\n");
    const ProfileFile ini(Ini());
    EXPECT_EQ(zmt2::ReadWindowPosition(ini, "FormMain", {800, 600}, {400, 300}),
              (zmt2::PositionPx{200, 0}));
    zmt2::WriteWindowPosition(ini, "FormMain", {12, 34});
    EXPECT_EQ(zmt2::ReadWindowPosition(ini, "formmain", {800, 600}, {400, 300}),
              (zmt2::PositionPx{12, 34}));
    EXPECT_EQ(zmt2::ReadWindowPosition(ini, "FormConfig", {800, 600}, {400, 300}),
              (zmt2::PositionPx{40, 50}));
}

TEST(AppPaths, FilesLiveInTheStartFolder) {
    const struct {
        const char* folder;
        const char* ini;
    } cases[] = {{"/home/user/zmt", "/home/user/zmt/ZMT2.ini"},
                 {"/home/user/zmt/", "/home/user/zmt/ZMT2.ini"},
                 {"/", "/ZMT2.ini"}};
    // "/" loses its trailing slash, leaving "" before "/ZMT2.ini", so the path stays "/ZMT2.ini".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(zmt2::MakeAppPaths(c.folder).IniPath, c.ini);
    }
    EXPECT_EQ(zmt2::MakeAppPaths("/opt/zmt").HelpFolder, "/opt/zmt/Help");
}

}  // namespace
