/*
 * Sets a fresh LoggerState's chip type and status bytes by hand, checks its three derived mission
 * tests for each case, and checks that the global accessor returns one object.
 */
#include "zmt2/logger/logger_state.h"

#include <gtest/gtest.h>

namespace {

using zmt2::ChipKind;

// Each test reads its own register of its own family only.
TEST(LoggerState, DerivedTestsReadTheRegistersOfTheLoggerFamily) {
    // The rows fit these bits. For Family21, running is 0x20 and cleared is 0x40 of Type0Status,
    // and roll-over is 0x08 of Type0Control. For the other chips, running is 0x02 and cleared is
    // 0x08 of GeneralStatus, and roll-over is 0x10 of MissionControl. So 0x0A/0x10 is all true for
    // a DS1923 and all false for Family21.
    const struct {
        ChipKind chip_type;
        std::uint8_t type0_status, type0_control, general_status, mission_control;
        bool running, cleared, roll_over;
    } cases[] = {
        {ChipKind::Family21, 0x20, 0x00, 0x00, 0x00, true, false, false},
        {ChipKind::Family21, 0x40, 0x08, 0x02, 0x00, false, true, true},
        {ChipKind::Family21, 0x00, 0x00, 0x0A, 0x10, false, false, false},
        {ChipKind::DS1922L, 0x20, 0x00, 0x00, 0x00, false, false, false},
        {ChipKind::DS1922L, 0x00, 0x08, 0x02, 0x00, true, false, false},
        {ChipKind::DS1922T, 0x60, 0x08, 0x08, 0x10, false, true, true},
        {ChipKind::DS1923, 0x00, 0x00, 0x0A, 0x10, true, true, true},
    };
    for (const auto& c : cases) {
        zmt2::LoggerState state;
        state.ChipType = c.chip_type;
        state.Type0Status = c.type0_status;
        state.Type0Control = c.type0_control;
        state.GeneralStatus = c.general_status;
        state.MissionControl = c.mission_control;
        SCOPED_TRACE(testing::Message()
                     << "chip type " << zmt2::ProfileOf(c.chip_type).Name << ", status "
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
