#pragma once
// The settings that ZMT2 reads from its settings file at start-up, into the shared
// record, with the corrections it writes back (an adapter port out of 1..30 and an
// unknown adapter type become "1").
#include "platform/profile/profile_file.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Sets PortNumber, PortType (the type the library is opened with), the four header
// flags, FlagAskNeed, FlagClockStopNeed and ServiceMode.
void LoadStartupSettings(const platform::profile::ProfileFile& ini, LoggerState& state);

}  // namespace zmt2
