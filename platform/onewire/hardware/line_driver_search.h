#pragma once
// The line-driver chip's search accelerator (line_driver_commands.h): in data mode it
// takes the 64 positions of a search pass as 16 bytes, position n in bits 2(n mod 4) and
// 2(n mod 4) + 1 of byte n / 4. The host puts the branch to take where the devices
// disagree into the upper bit; the answer carries in the lower bit whether the two bits
// read were the same (the devices disagreed, or none was left) and in the upper bit the
// branch taken.
#include <array>
#include <cstdint>

#include "platform/onewire/device_model.h"

namespace platform::onewire::line_driver {

constexpr int kSearchBytes = 16;
using SearchBytes = std::array<std::uint8_t, kSearchBytes>;

// The bytes for a pass that follows PreferredBranch(path, last_discrepancy, n).
SearchBytes SearchRequest(const Rom& path, int last_discrepancy);
// The ROM the pass found, and in `last_zero` the last position where the devices
// disagreed and the pass took the 0 branch (0: none).
Rom SearchResult(const SearchBytes& answer, int& last_zero);

}  // namespace platform::onewire::line_driver
