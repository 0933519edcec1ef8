#pragma once
// The calibration pages 18 and 19 of a family-0x41 logger: reading them fits the
// correction coefficients from page 18; writing sends both page images back.
#include "zmt2/logger/logger_memory.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Reads both pages into CalibrationPage18 and CalibrationPage19 and fits the
// coefficients; clears ReadCalibrationRequest. 0 on success; 1 when a page could not be
// read, and then the coefficients are those of no curve (kUnfittedCoefficients).
int ReadCalibration(LoggerMemory& memory, LoggerState& state);

// Writes the page-18 image at 0x240 and the page-19 image at 0x260; false when either
// write failed.
bool WriteCalibration(LoggerMemory& memory, LoggerState& state);

}  // namespace zmt2
