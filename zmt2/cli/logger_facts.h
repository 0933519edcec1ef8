#pragma once
// The facts about the logger that the commands print, taken from LoggerState at the end
// of a cycle (the caller holds state.Lock()).
#include <cstdint>
#include <string>

#include "zmt2/logger/logger_state.h"

namespace zmt2::cli {

// The logger clock as ISO 8601 local time; empty when its registers hold no date.
std::string LoggerClockIso(const LoggerState& state);
// The logger clock's moment without its seconds, or `fallback` when it holds no date.
DateTime LoggerClockMoment(const LoggerState& state, DateTime fallback);

}  // namespace zmt2::cli
