#pragma once
// How a copy from the scratchpad treats the bytes of its range. A copy is all or
// nothing: one protected byte refuses it as a whole; read-only bytes in a register page
// keep their value while the writable ones around them are written.
#include <cstdint>
#include <functional>
#include <span>

namespace platform::onewire::models {

enum class ByteAccess { Writable, ReadOnly, Protected };

using AccessRule = std::function<ByteAccess(std::uint32_t address)>;

// Writes the writable bytes of `data` into `memory` at `target`; false, with nothing
// written, when a byte of the range is protected.
bool ApplyCopy(std::uint16_t target, std::span<const std::uint8_t> data, const AccessRule& access,
               std::span<std::uint8_t> memory);

// Whether the range [target, target + length) holds `address`.
inline bool Covers(std::uint16_t target, std::size_t length, std::uint32_t address) {
    return address >= target && address < target + length;
}

}  // namespace platform::onewire::models
