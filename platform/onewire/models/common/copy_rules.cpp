/*
 * Applies a scratchpad copy to a memory image in two passes, so a refused copy leaves memory
 * untouched.
 */
#include "platform/onewire/models/common/copy_rules.h"

namespace platform::onewire::models {

bool ApplyCopy(std::uint16_t target, std::span<const std::uint8_t> data, const AccessRule& access,
               std::span<std::uint8_t> memory) {
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        if (target + i >= memory.size() || access(target + i) == ByteAccess::Protected) {
            return false;
        }
    }
    // Reached only when every address is in range and unprotected; read-only bytes are skipped
    // here, not refused.
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        if (access(target + i) == ByteAccess::Writable) memory[target + i] = data[i];
    }
    return true;
}

}  // namespace platform::onewire::models
