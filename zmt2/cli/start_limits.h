#pragma once
// The limits of a new mission as the start/stop tab sets them, applied to the values of
// `start`: the measuring range of the logger's kind (-40 to 85 °C; 0 to 125 °C for a DS1922T),
// and a start from one minute after the current minute (two for the family-0x41
// loggers, whose delay is at least one minute) up to 23:59 of the 44th day after today.
// A value outside is refused with the limits in the message.
#include <cstdint>

#include "zmt2/cli/cli_arguments.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/mission_settings.h"

namespace zmt2::cli {

// The period, range and roll-over; the range defaults to the kind's full range. Throws
// CliError (BadArgument).
MissionSettings MissionOf(const StartArguments& start, ChipKind kind);

struct StartPlan {
    std::int32_t DelayMinutes = 0;  // as StartDelayMinutes takes it
    DateTime FirstSample = 0.0;     // when the logger will take its first sample
};

// The start delay for --delay, --at or neither (at once), from the reference moment `now`
// (the computer's time when the clock is set from it, else the logger's). Throws
// CliError (BadArgument).
StartPlan PlanStart(const StartArguments& start, DateTime now, ChipKind kind);

}  // namespace zmt2::cli
