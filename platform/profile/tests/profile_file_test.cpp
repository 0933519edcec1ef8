/*
 * Checks ProfileFile and ProfileSnapshot against real files in a folder of each test's own. The
 * checks cover creation on first write, keeping untouched lines, name case and trimming, cutting
 * to the read buffer, and junk and very long lines. They also cover line ends and the byte order
 * mark, rejected writes and their error codes, and snapshots that ignore later changes. The last
 * two tests fork writer processes or hold a lock with flock, so they need a POSIX system.
 */
#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using platform::profile::ProfileFile;
using platform::profile::ProfileSnapshot;
namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("profile_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Clears what an aborted earlier run may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path IniPath() const { return dir_ / "ZMT2.ini"; }
    void Store(const std::string& content) const {
        // Binary mode writes each '\n' and '\r' exactly as given.
        std::ofstream(IniPath(), std::ios::binary) << content;
    }
    std::string Load() const {
        std::ifstream in(IniPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

TEST_F(ProfileFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortNumber", "1"), "1");
    // Reading a missing file must not create it.
    EXPECT_FALSE(fs::exists(IniPath()));

    ASSERT_TRUE(ini.WriteString("FormMain", "Left", "187"));
    EXPECT_EQ(Load(), "[FormMain]\nLeft=187\n");
    EXPECT_EQ(ini.GetString("FormMain", "Left", "0"), "187");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "7"), "7");
    // A key with the same name in another section does not count.
    EXPECT_EQ(ini.GetString("Config", "Left", "7"), "7");
}

TEST_F(ProfileFileTest, WritingKeepsOtherLinesCommentsAndKeyOrder) {
    Store(
        "; settings of ZMT2\n"
        "[Config]\n"
        "PortNumber=3\n"
        "; the adapter\n"
        "PortType=5\n"
        "\n"
        "[FormMain]\n"
        "Left=10\n"
        "Top=20\n");
    const ProfileFile ini(IniPath());
    ASSERT_TRUE(ini.WriteString("Config", "PortNumber", "1"));  // replaced in place
    ASSERT_TRUE(ini.WriteString("Config", "Super", "N"));       // after the section's last entry
    ASSERT_TRUE(ini.WriteString("FormConfig", "Left", "5"));    // a new section at the end
    EXPECT_EQ(Load(),
              "; settings of ZMT2\n"
              "[Config]\n"
              "PortNumber=1\n"
              "; the adapter\n"
              "PortType=5\n"
              "Super=N\n"
              "\n"
              "[FormMain]\n"
              "Left=10\n"
              "Top=20\n"
              "[FormConfig]\n"
              "Left=5\n");
    // Only the settings file and its lock file are left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    // The lock file stays next to the settings file after a write, but no temporary file does.
    EXPECT_THAT(names, testing::UnorderedElementsAre("ZMT2.ini", "ZMT2.ini.lock"));
}

TEST_F(ProfileFileTest, NamesCompareWithoutCaseAndValuesAreTrimmed) {
    Store("[config]\n  portnumber =  12 \t\n[FORMMAIN]\nleft=\n");
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortNumber", "1"), "12");
    EXPECT_EQ(ini.GetString("FormMain", "Left", "99"), "");  // present but empty

    ASSERT_TRUE(ini.WriteString("CONFIG", "PORTNUMBER", "7"));
    // Existing lines keep their spelling, but the rewritten key line takes the key name as passed.
    EXPECT_EQ(Load(), "[config]\nPORTNUMBER=7\n[FORMMAIN]\nleft=\n");
}

TEST_F(ProfileFileTest, ValuesAndDefaultsAreCutToTheReadBuffer) {
    Store("[Config]\nPortNumber=1234567890123\n");
    const ProfileFile ini(IniPath());
    // The default buffer of 10 characters leaves 9 significant ones, for a stored value and a
    // default alike.
    EXPECT_EQ(ini.GetString("Config", "PortNumber", ""), "123456789");
    EXPECT_EQ(ini.GetString("Config", "Missing", "abcdefghijkl"), "abcdefghi");
    EXPECT_EQ(ini.GetString("Config", "PortNumber", "", 4), "123");
}

TEST_F(ProfileFileTest, JunkLinesAreIgnoredWhenReadingAndKeptWhenWriting) {
    // The explicit length keeps the zero byte inside the string.
    const std::string junk("\x01\xff\0\x7f binary", 12);
    // At 65536 bytes this line alone fills the reader's buffer, so the file takes more than one
    // read.
    const std::string long_line(1 << 16, 'x');
    const std::string content = "[Config\n" + junk + "\n" + long_line + "\n" + "[Config]\n" + junk +
                                "\nno equals sign\n=orphan value\n" + long_line +
                                "=long\nPortType=2\n";
    Store(content);
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortType", "1"), "2");
    // An empty key never matches, because a line without a name is not a key line.
    EXPECT_EQ(ini.GetString("Config", "", "d"), "d");

    ASSERT_TRUE(ini.WriteString("Config", "PortType", "6"));
    std::string expected = content;
    // rfind picks the key line inside [Config]; 10 is the length of "PortType=2".
    expected.replace(expected.rfind("PortType=2"), 10, "PortType=6");
    EXPECT_EQ(Load(), expected);
}

TEST_F(ProfileFileTest, EveryCallSeesTheFileAsItIsNow) {
    const ProfileFile ini(IniPath());
    // The file is written after the ProfileFile exists, so nothing can be read ahead.
    Store("[FormMain]\nTop=1\n");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "0"), "1");
    Store("[FormMain]\nTop=2\n");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "0"), "2");
    ASSERT_TRUE(ini.WriteString("FormMain", "Left", "3"));
    EXPECT_EQ(Load(), "[FormMain]\nTop=2\nLeft=3\n");
}

// A UTF-8 byte order mark at the start does not hide the first section, and stays.
TEST_F(ProfileFileTest, WindowsLineEndsAndAByteOrderMarkStay) {
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        // A failure names the case by the mark's size, 0 or 3.
        SCOPED_TRACE(mark.size());
        Store(mark + "[Config]\r\nPortType=9\r\n");
        const ProfileFile ini(IniPath());
        EXPECT_EQ(ini.GetString("Config", "PortType", "1"), "9");
        ASSERT_TRUE(ini.WriteString("Config", "Super", "Y"));
        ASSERT_TRUE(ini.WriteString("FormMain", "Top", "4"));
        EXPECT_EQ(Load(),
                  mark + "[Config]\r\nPortType=9\r\nSuper=Y\r\n[FormMain]\r\nTop=4\r\n");
    }
}

TEST_F(ProfileFileTest, WritesThatCannotSucceedChangeNothing) {
    Store("[Config]\nPortType=9\n");
    const ProfileFile ini(IniPath());
    // Each write is rejected: a line break in the value, '=' in the key, ']' in the section, an
    // empty key.
    EXPECT_FALSE(ini.WriteString("Config", "PortType", "1\n[Evil]"));
    EXPECT_FALSE(ini.WriteString("Config", "Port=Type", "1"));
    EXPECT_FALSE(ini.WriteString("Con]fig", "PortType", "1"));
    EXPECT_FALSE(ini.WriteString("Config", "", "1"));
    EXPECT_EQ(Load(), "[Config]\nPortType=9\n");

    std::error_code error;
    EXPECT_FALSE(ini.WriteString("Config", "Port=Type", "1", &error));
    EXPECT_EQ(error, std::errc::invalid_argument);
    // The missing parent folder makes the write fail, with the system's reason in `error`.
    EXPECT_FALSE(ProfileFile(dir_ / "missing" / "ZMT2.ini").WriteString("Config", "Super", "N", &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);  // the system's reason
    fs::create_directory(dir_ / "Folder");
    // A folder at the path cannot be replaced, and `error` says so.
    EXPECT_FALSE(ProfileFile(dir_ / "Folder").WriteString("Config", "Super", "N", &error));
    EXPECT_EQ(error, std::errc::is_a_directory);
}

TEST_F(ProfileFileTest, OneReadingServesABatchOfKeys) {
    Store("[Config]\nPortType=5\nSuper=Y\n");
    const ProfileFile ini(IniPath());
    const ProfileSnapshot batch = ini.Read();
    // Changes the file after the snapshot was taken; the snapshot must still show the old values.
    Store("[Config]\nPortType=6\n");
    EXPECT_EQ(batch.GetString("Config", "PortType", "1"), "5");
    EXPECT_EQ(batch.GetString("config", "super", "N"), "Y");
    EXPECT_EQ(ini.GetString("Config", "PortType", "1"), "6");
}

// Files a killed writer left behind go at the next write of the same file; a write in
// progress (its file locked by its writer) and other files' temporary files stay.
TEST_F(ProfileFileTest, LeftOversOfKilledWritesAreRemovedAtTheNextWrite) {
    Store("[Config]\nPortType=5\n");
    // The file left by a writer that no longer runs must go. The one whose lock is held must stay,
    // and so must the temporary file of another base name.
    const fs::path left_over = dir_ / "ZMT2.ini.tmp-99999-3";
    const fs::path in_progress = dir_ / "ZMT2.ini.tmp-99998-0";
    const fs::path other = dir_ / "ZMT2.ini.old.tmp-99999-0";
    for (const fs::path& file : {left_over, in_progress, other}) std::ofstream(file) << "[Con";
    const int held = ::open(in_progress.c_str(), O_RDONLY);
    // Holding flock on the file stands for a writer that is still running.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(ProfileFile(IniPath()).WriteString("Config", "Super", "Y"));
    EXPECT_FALSE(fs::exists(left_over));
    EXPECT_TRUE(fs::exists(in_progress));
    EXPECT_TRUE(fs::exists(other));
    ::close(held);
    EXPECT_EQ(Load(), "[Config]\nPortType=5\nSuper=Y\n");
}

// Programs writing keys of their own into one file at the same time lose none of them.
TEST_F(ProfileFileTest, ProcessesWritingAtOnceLoseNoKey) {
    // Four processes with 40 keys each must leave 160 keys in the file.
    constexpr int kProcesses = 4;
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            const ProfileFile ini(IniPath());
            bool ok = true;
            for (int key = 0; key < kKeys; ++key) {
                // The write comes first in the expression, so it still runs after an earlier one
                // failed.
                ok = ini.WriteString("Downloaded", "P" + std::to_string(process) + "K" +
                                                       std::to_string(key), "1") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child fails when any of its writes returned false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const ProfileSnapshot written = ProfileFile(IniPath()).Read();
    int missing = 0;
    for (int process = 0; process < kProcesses; ++process) {
        for (int key = 0; key < kKeys; ++key) {
            const std::string name = "P" + std::to_string(process) + "K" + std::to_string(key);
            if (written.GetString("Downloaded", name, "") != "1") ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    for (const auto& entry : fs::directory_iterator(dir_)) {
        // Once every writer has finished, no temporary file may be left.
        EXPECT_THAT(entry.path().filename().string(), testing::Not(testing::HasSubstr(".tmp-")));
    }
}

}  // namespace
