#pragma once
// A copy of the loaded mission, taken under LoggerState::Lock(), for the commands that
// show or write it while the worker may replace it.
#include <cstdint>
#include <memory>

#include "zmt2/logger/logger_state.h"

namespace zmt2::files {

struct MissionSnapshot {
    ChipKind ChipType = ChipKind::Family21;
    std::uint16_t SampleRate = 0;
    std::int32_t MissionSamples = 0;
    MissionData Mission;
};

std::unique_ptr<MissionSnapshot> TakeMissionSnapshot(const LoggerState& state);

}  // namespace zmt2::files
