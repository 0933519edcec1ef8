/*
 * Copies the chip type, sample rate, sample count and mission data out of LoggerState while
 * holding its lock, into a heap-owned snapshot.
 */
#include "zmt2/files/mission_snapshot.h"

namespace zmt2::files {

std::unique_ptr<MissionSnapshot> TakeMissionSnapshot(const LoggerState& state) {
    auto snapshot = std::make_unique<MissionSnapshot>();
    auto lock = state.Lock();
    snapshot->ChipType = state.ChipType;
    snapshot->SampleRate = state.SampleRate;
    snapshot->MissionSamples = state.MissionSamples;
    snapshot->Mission = state.Mission;
    return snapshot;
}

}  // namespace zmt2::files
