/*
 * Checks LoggerLink's search for a logger against the fake library and a recording window, all
 * sharing one LoggerState. A found device has its ROM read into the state. A present logger that
 * stops answering is kept for a countdown of searches, then reset. File-view mode never touches
 * the line.
 */
#include "zmt2/logger/logger_link.h"

#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "zmt2/logger/tests/fake_adapter_library.h"
#include "zmt2/logger/tests/recording_window.h"

namespace {

using zmt2::testing::FakeAdapterLibrary;
using zmt2::testing::RecordingWindow;

// Members are built in declaration order, so state, library and window exist before link takes
// references to them.
class LoggerLinkTest : public ::testing::Test {
protected:
    zmt2::LoggerState state;
    platform::VirtualClock clock;
    FakeAdapterLibrary library;
    RecordingWindow window{clock};
    zmt2::LoggerLink link{state, library, window};
};

TEST_F(LoggerLinkTest, EachDeviceFoundHasItsRomReadAndTheSearchEndsWithTheLibrary) {
    const platform::onewire::RomWords thermometer{0x28, 1, 2, 3, 4, 5, 6, 0x9C};
    library.SetDevices({thermometer});
    EXPECT_EQ(link.FindLogger(), 1);
    EXPECT_EQ(state.RomScratch, thermometer);
    EXPECT_EQ(link.FindLogger(), 0);
    // There is one ROM read per device found; the second Find is the fake running out and
    // rewinding.
    EXPECT_EQ(library.Log(), (std::vector<std::string>{"Find", "ReadRom", "Find"}));
}

TEST_F(LoggerLinkTest, ALostLoggerIsKeptForItsCountdownThenDropped) {
    {
        auto lock = state.Lock();
        // The third field, 2, is the countdown: the line is empty, so two searches keep the logger
        // present and the third drops it.
        state.CurrentDevice = {{0x21, 0x34, 0xAB, 0x12, 0, 0, 0, 0x5A}, true, 2, 1.5f};
        state.CurrentRomText = "5A 21 00000012AB34";
    }
    EXPECT_EQ(link.FindLogger(), 0);
    EXPECT_EQ(link.FindLogger(), 0);
    EXPECT_TRUE(window.Calls().empty());
    EXPECT_TRUE(state.CurrentDevice.Present);

    // The drop shows the not-connected caption once and resets the device to DefaultDevice's ROM,
    // with correction 0 and no ROM text.
    EXPECT_EQ(link.FindLogger(), 0);
    ASSERT_EQ(window.Calls().size(), 1u);
    EXPECT_EQ(window.Calls()[0].op, "ShowCaption");
    EXPECT_EQ(window.Calls()[0].text, "ZMT-2. Регистратор не подключен");
    EXPECT_EQ(link.CaptionText(), "ZMT-2. Регистратор не подключен");
    auto lock = state.Lock();
    EXPECT_EQ(state.CurrentDevice.Rom, zmt2::DefaultDevice.Rom);
    EXPECT_FALSE(state.CurrentDevice.Present);
    EXPECT_EQ(state.CurrentDevice.Correction, 0.0f);
    EXPECT_TRUE(state.CurrentRomText.empty());
}

TEST_F(LoggerLinkTest, InFileModeNoLoggerIsPresentAndTheLineIsLeftAlone) {
    library.SetDevices({{0x21, 1, 0, 0, 0, 0, 0, 0x10}});
    state.FileViewMode = true;
    state.CurrentDevice.Present = true;
    EXPECT_EQ(link.FindLogger(), 0);
    EXPECT_FALSE(state.CurrentDevice.Present);
    // An empty log means the library was not called at all, not even for the search.
    EXPECT_TRUE(library.Log().empty());
    EXPECT_TRUE(window.Calls().empty());
}

}  // namespace
