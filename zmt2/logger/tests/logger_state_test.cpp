#include "zmt2/logger/logger_state.h"

#include <gtest/gtest.h>

namespace {

// Each test reads its own register of its own family only.
TEST(LoggerState, DerivedTestsReadTheRegistersOfTheLoggerFamily) {
    const struct {
        std::uint8_t chip_type, type0_status, type0_control, general_status, mission_control;
        bool running, cleared, roll_over;
    } cases[] = {
        {0, 0x20, 0x00, 0x00, 0x00, true, false, false},
        {0, 0x40, 0x08, 0x02, 0x00, false, true, true},
        {0, 0x00, 0x00, 0x0A, 0x10, false, false, false},
        {1, 0x20, 0x00, 0x00, 0x00, false, false, false},
        {1, 0x00, 0x08, 0x02, 0x00, true, false, false},
        {2, 0x60, 0x08, 0x08, 0x10, false, true, true},
        {3, 0x00, 0x00, 0x0A, 0x10, true, true, true},
    };
    for (const auto& c : cases) {
        zmt2::LoggerState state;
        state.ChipType = c.chip_type;
        state.Type0Status = c.type0_status;
        state.Type0Control = c.type0_control;
        state.GeneralStatus = c.general_status;
        state.MissionControl = c.mission_control;
        SCOPED_TRACE(testing::Message() << "chip type " << int{c.chip_type} << ", status "
                                        << int{c.type0_status} << "/" << int{c.general_status});
        EXPECT_EQ(state.MissionRunning(), c.running);
        EXPECT_EQ(state.MemoryCleared(), c.cleared);
        EXPECT_EQ(state.RollOverEnabled(), c.roll_over);
    }
}

TEST(LoggerState, OneInstanceForTheProgram) {
    EXPECT_EQ(&zmt2::GlobalLoggerState(), &zmt2::GlobalLoggerState());
}

}  // namespace
