#include "platform/profile/profile_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using platform::profile::ProfileFile;
namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("profile_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path IniPath() const { return dir_ / "ZMT2.ini"; }
    void Store(const std::string& content) const {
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
    EXPECT_FALSE(fs::exists(IniPath()));

    ASSERT_TRUE(ini.WriteString("FormMain", "Left", "187"));
    EXPECT_EQ(Load(), "[FormMain]\nLeft=187\n");
    EXPECT_EQ(ini.GetString("FormMain", "Left", "0"), "187");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "7"), "7");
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
    // Only the settings file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ProfileFileTest, NamesCompareWithoutCaseAndValuesAreTrimmed) {
    Store("[config]\n  portnumber =  12 \t\n[FORMMAIN]\nleft=\n");
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortNumber", "1"), "12");
    EXPECT_EQ(ini.GetString("FormMain", "Left", "99"), "");  // present but empty

    ASSERT_TRUE(ini.WriteString("CONFIG", "PORTNUMBER", "7"));
    EXPECT_EQ(Load(), "[config]\nPORTNUMBER=7\n[FORMMAIN]\nleft=\n");
}

TEST_F(ProfileFileTest, ValuesAndDefaultsAreCutToTheReadBuffer) {
    Store("[Config]\nPortNumber=1234567890123\n");
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortNumber", ""), "123456789");
    EXPECT_EQ(ini.GetString("Config", "Missing", "abcdefghijkl"), "abcdefghi");
    EXPECT_EQ(ini.GetString("Config", "PortNumber", "", 4), "123");
}

TEST_F(ProfileFileTest, JunkLinesAreIgnoredWhenReadingAndKeptWhenWriting) {
    const std::string junk("\x01\xff\0\x7f binary", 12);
    const std::string long_line(1 << 16, 'x');
    const std::string content = "[Config\n" + junk + "\n" + long_line + "\n" + "[Config]\n" + junk +
                                "\nno equals sign\n=orphan value\n" + long_line +
                                "=long\nPortType=2\n";
    Store(content);
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortType", "1"), "2");
    EXPECT_EQ(ini.GetString("Config", "", "d"), "d");

    ASSERT_TRUE(ini.WriteString("Config", "PortType", "6"));
    std::string expected = content;
    expected.replace(expected.rfind("PortType=2"), 10, "PortType=6");
    EXPECT_EQ(Load(), expected);
}

TEST_F(ProfileFileTest, EveryCallSeesTheFileAsItIsNow) {
    const ProfileFile ini(IniPath());
    Store("[FormMain]\nTop=1\n");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "0"), "1");
    Store("[FormMain]\nTop=2\n");
    EXPECT_EQ(ini.GetString("FormMain", "Top", "0"), "2");
    ASSERT_TRUE(ini.WriteString("FormMain", "Left", "3"));
    EXPECT_EQ(Load(), "[FormMain]\nTop=2\nLeft=3\n");
}

TEST_F(ProfileFileTest, WindowsLineEndsStayWindowsLineEnds) {
    Store("[Config]\r\nPortType=9\r\n");
    const ProfileFile ini(IniPath());
    EXPECT_EQ(ini.GetString("Config", "PortType", "1"), "9");
    ASSERT_TRUE(ini.WriteString("Config", "Super", "Y"));
    ASSERT_TRUE(ini.WriteString("FormMain", "Top", "4"));
    EXPECT_EQ(Load(), "[Config]\r\nPortType=9\r\nSuper=Y\r\n[FormMain]\r\nTop=4\r\n");
}

TEST_F(ProfileFileTest, WritesThatCannotSucceedChangeNothing) {
    Store("[Config]\nPortType=9\n");
    const ProfileFile ini(IniPath());
    EXPECT_FALSE(ini.WriteString("Config", "PortType", "1\n[Evil]"));
    EXPECT_FALSE(ini.WriteString("Config", "Port=Type", "1"));
    EXPECT_FALSE(ini.WriteString("Con]fig", "PortType", "1"));
    EXPECT_FALSE(ini.WriteString("Config", "", "1"));
    EXPECT_EQ(Load(), "[Config]\nPortType=9\n");

    EXPECT_FALSE(ProfileFile(dir_ / "missing" / "ZMT2.ini").WriteString("Config", "Super", "N"));
}

}  // namespace
