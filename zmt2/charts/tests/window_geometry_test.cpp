/*
 * Checks how a window's geometry is read from and written to ZMT2.ini under its section. Here the
 * screen is 1024x768, the design size 546x332 and the minimum 455x220. With nothing stored, the
 * design size is centred on the screen. Stored values are clamped to the minimum and the screen,
 * and the position is pulled back onto the screen. Writing a maximized window keeps the last
 * normal place.
 */
#include "zmt2/charts/window_geometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace zmt2::charts {
namespace {

namespace fs = std::filesystem;
using platform::profile::ProfileFile;

class WindowGeometryTest : public ::testing::Test {
protected:
    // Tests that write create the directory themselves. The first test reads with no file at all.
    void TearDown() override { fs::remove_all(dir_); }
    WindowGeometry Read() const {
        return ReadWindowGeometry(ini_, "FormGraph", {1024, 768}, {546, 332}, {455, 220});
    }

    fs::path dir_ = fs::temp_directory_path() /
                    ("zmt2_charts_geometry_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ProfileFile ini_{dir_ / "ZMT2.ini"};
};

TEST_F(WindowGeometryTest, DesignSizeCentredWithoutStoredValues) {
    const WindowGeometry geometry = Read();
    EXPECT_EQ(geometry.Size.Width, 546);
    EXPECT_EQ(geometry.Size.Height, 332);
    // Centred: (1024 - 546) / 2 = 239 and (768 - 332) / 2 = 218.
    EXPECT_EQ(geometry.Position, (PositionPx{(1024 - 546) / 2, (768 - 332) / 2}));
    EXPECT_FALSE(geometry.Maximized);
}

TEST_F(WindowGeometryTest, StoredValuesKeptWithinScreenAndMinimum) {
    fs::create_directories(dir_);
    ini_.WriteString("FormGraph", "Width", "300");    // below the minimum
    ini_.WriteString("FormGraph", "Height", "5000");  // above the screen
    ini_.WriteString("FormGraph", "Left", "900");
    ini_.WriteString("FormGraph", "Top", "700");
    ini_.WriteString("FormGraph", "Maximized", "Y");
    const WindowGeometry geometry = Read();
    EXPECT_EQ(geometry.Size.Width, 455);
    EXPECT_EQ(geometry.Size.Height, 768);
    // Pulled back onto the screen; a window as high as the screen cannot keep 25 pixels
    // spare below it and goes to the top.
    EXPECT_EQ(geometry.Position, (PositionPx{1024 - 455, 0}));
    EXPECT_TRUE(geometry.Maximized);
}

TEST_F(WindowGeometryTest, AMaximizedWindowKeepsItsNormalPlace) {
    fs::create_directories(dir_);
    WriteWindowGeometry(ini_, "FormGraph", {{10, 20}, {600, 400}, false});
    // The maximized write keeps the earlier position and size and sets only the flag.
    WriteWindowGeometry(ini_, "FormGraph", {{0, 0}, {1024, 768}, true});
    const WindowGeometry geometry = Read();
    EXPECT_EQ(geometry.Position, (PositionPx{10, 20}));
    EXPECT_EQ(geometry.Size.Width, 600);
    EXPECT_EQ(geometry.Size.Height, 400);
    EXPECT_TRUE(geometry.Maximized);
}

}  // namespace
}  // namespace zmt2::charts
