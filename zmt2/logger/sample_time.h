#pragma once
// The time of a sample of a mission: the first sample's time plus whole sample periods,
// worked out at once from the exact period (never summed up period by period), so that
// every view of a mission shows each sample at the minute and second it was taken,
// however long the mission.
#include <chrono>
#include <cstdint>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Sample `index` (0 the first) of a mission whose first sample was taken at
// `first_sample_time` (a whole second) and that samples every `period`.
DateTime SampleTime(DateTime first_sample_time, std::chrono::seconds period, std::int64_t index);

}  // namespace zmt2
