// libFuzzer entry: any bytes as a mission file. The reader must refuse or load them
// without a crash, a hang or a sanitizer report, and a loaded file must keep the limits
// the rest of the program relies on.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "zmt2/files/mission_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    static zmt2::files::MissionFile file;  // large; one instance for the whole run
    if (zmt2::files::ReadMissionFile(in, file)) return 0;
    const zmt2::MissionData& mission = file.Mission;
    if (mission.SampleCount < 1 || mission.SampleCount > zmt2::kMaxSamples) std::abort();
    if (file.Year < 2000 || file.Year > 2099) std::abort();
    if (!std::isfinite(mission.FirstSampleTime) || mission.SampleInterval.count() < 0) std::abort();
    int counted = 0;
    for (const std::uint16_t count : mission.Histogram) counted += count;
    if (counted > mission.SampleCount) std::abort();
    return 0;
}
