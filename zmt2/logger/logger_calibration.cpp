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
        StoreCoefficients(state, kUnfittedCoefficients);
    }
    std::array<std::uint8_t, 2 * kPageSize> pages{};
    if (!memory.ReadPages(kCalibrationPage, 2, pages)) return 1;
    {
        auto lock = state.Lock();
        std::copy_n(pages.begin(), kPageSize, state.CalibrationPage18.begin());
        std::copy_n(pages.begin() + kPageSize, kPageSize, state.CalibrationPage19.begin());
        StoreCoefficients(state, FitCalibration(state.CalibrationPage18, state.ChipType));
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
