/*
 * Both calls move data between the logger's calibration pages 18 and 19 and the shared state, and
 * they take Lock() only around state changes, never during adapter traffic. ReadCalibration first
 * resets the coefficients to kUnfittedCoefficients. It then reads both pages in one transfer, fits
 * new coefficients from page 18 and stores the two page images. WriteCalibration copies both
 * images under the lock and sends them through the scratchpad protocol. Page 19 is written only
 * after page 18 succeeded.
 */
#include "zmt2/logger/logger_calibration.h"

#include <algorithm>
#include <array>

#include "zmt2/logger/ds1923.h"

namespace zmt2 {

namespace {

constexpr int kCalibrationPage = 18;
constexpr std::uint16_t kPage18Address = 0x240;
constexpr std::uint16_t kPage19Address = 0x260;

}  // namespace

int ReadCalibration(LoggerMemory& memory, LoggerState& state) {
    {
        auto lock = state.Lock();
        // This reset comes first so that a failed read leaves the coefficients of no curve rather
        // than those of a previously identified logger.
        StoreCoefficients(state, kUnfittedCoefficients);
    }
    std::array<std::uint8_t, 2 * kPageSize> pages{};
    // On failure ReadCalibrationRequest stays set, so a caller that reads only on request tries
    // again in its next cycle.
    if (!memory.ReadPages(kCalibrationPage, 2, pages)) return 1;
    {
        auto lock = state.Lock();
        std::array<std::uint8_t, kPageSize> page18{};
        std::copy_n(pages.begin(), kPageSize, page18.begin());
        // The fit uses the ChipType current at this moment, which register decoding may already
        // have refined.
        StoreCoefficients(state, FitCalibration(page18, state.ChipType));
        // Codes the user asked to write while this read ran stay as they are: they are
        // written next and read back after that.
        if (!state.WriteCalibrationRequest) {
            state.CalibrationPage18 = page18;
            std::copy_n(pages.begin() + kPageSize, kPageSize, state.CalibrationPage19.begin());
        }
    }
    state.ReadCalibrationRequest = false;
    return 0;
}

bool WriteCalibration(LoggerMemory& memory, LoggerState& state) {
    std::array<std::uint8_t, kPageSize> page18{};
    std::array<std::uint8_t, kPageSize> page19{};
    {
        auto lock = state.Lock();
        page18 = state.CalibrationPage18;
        page19 = state.CalibrationPage19;
    }
    return memory.WriteMemory(kPage18Address, page18) && memory.WriteMemory(kPage19Address, page19);
}

}  // namespace zmt2
