#pragma once
// Multi-byte values in the loggers' memory: registers keep them low byte first, the logs
// high byte first.
#include <cstdint>
#include <span>

namespace platform::onewire::models {

inline std::uint32_t GetLe(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

inline void PutLe(std::span<std::uint8_t> bytes, std::uint32_t value) {
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

inline void PutBe16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace platform::onewire::models
