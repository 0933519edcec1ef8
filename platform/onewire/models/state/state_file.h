#pragma once
// The file in which a virtual logger keeps its clock, mission and memory between runs.
//
// Layout (little-endian): the magic "ZMTLOGGR", a 16-bit format version, the model name
// (one length byte and its characters), the eight ROM bytes, the payload length (32
// bits), the payload, and a CRC-32 of everything before it. A file that is damaged, of
// another format or of another logger is refused; it is never overwritten by a logger
// that refused it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/onewire/device_model.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models {

struct StateOwner {
    std::string model;  // the model name, e.g. "ds1923"
    Rom rom{};
};

// The payload kept for `owner`; nothing when the file does not exist. Throws
// StateFileError naming the file when it cannot be used.
std::optional<std::vector<std::uint8_t>> ReadStateFile(const std::string& path,
                                                       const StateOwner& owner);

// Replaces the file as a whole (written aside, then renamed over it). Throws
// StateFileError when it cannot be written.
void WriteStateFile(const std::string& path, const StateOwner& owner,
                    std::span<const std::uint8_t> payload);

}  // namespace platform::onewire::models
