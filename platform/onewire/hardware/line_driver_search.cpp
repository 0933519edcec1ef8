/*
 * Packs the preferred branches of a search pass into the line driver's 16-byte data-mode request,
 * and unpacks its answer into the found ROM and the last position where it took the 0 branch.
 * Positions run from 1, so position `bit` sits in byte (bit-1)/4 at bit pair 2((bit-1) mod 4).
 */
#include "platform/onewire/hardware/line_driver_search.h"

#include "platform/onewire/rom_code.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire::line_driver {

SearchBytes SearchRequest(const Rom& path, int last_discrepancy) {
    SearchBytes bytes{};
    for (int bit = 1; bit <= 64; ++bit) {
        if (PreferredBranch(path, last_discrepancy, bit)) {
            // Sets only the upper bit of the pair. For example, position 6 lands in byte 1 as 2 <<
            // 2 = 0x08.
            bytes[(bit - 1) / 4] |= static_cast<std::uint8_t>(2u << (2 * ((bit - 1) % 4)));
        }
    }
    return bytes;
}

Rom SearchResult(const SearchBytes& answer, int& last_zero) {
    Rom found{};
    last_zero = 0;
    for (int bit = 1; bit <= 64; ++bit) {
        const int shift = 2 * ((bit - 1) % 4);
        const bool disagreed = ((answer[(bit - 1) / 4] >> shift) & 1) != 0;
        const bool taken = ((answer[(bit - 1) / 4] >> (shift + 1)) & 1) != 0;
        if (disagreed && !taken) last_zero = bit;
        SetRomBit(found, bit - 1, taken);
    }
    return found;
}

}  // namespace platform::onewire::line_driver
