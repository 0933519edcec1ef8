#pragma once
// The file in which a virtual logger keeps its clock, mission and memory between runs.
//
// Layout (little-endian): the magic "ZMTLOGGR", a 16-bit format version, the model name
// (one length byte and its characters), the eight ROM bytes, the payload length (32
// bits), the payload, and a CRC-32 of everything before it. A file that is damaged, of
// another format or of another logger is refused; it is never overwritten by a logger
// that refused it.
//
// A program holds the file for as long as its logger exists, so that programs sharing
// one logger see each other's changes: another program waits for it, and gives up with a
// clear message when it stays held.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/device_model.h"
#include "platform/onewire/models/state/state_codec.h"
#include "platform/profile/file_lock.h"

namespace platform::onewire::models {

struct StateOwner {
    std::string model;  // the model name, e.g. "ds1923"
    Rom rom{};
};

// How long a program waits for a state file that another program holds.
inline constexpr std::int64_t kStateFileWaitMs = 30'000;

// The payload of the state file `bytes` for `owner`; throws StateFileError naming `path`
// when the bytes cannot be used.
std::vector<std::uint8_t> ParseStateFile(std::span<const std::uint8_t> bytes,
                                         const std::string& path, const StateOwner& owner);
// The bytes of a state file holding `payload` for `owner`.
std::vector<std::uint8_t> StateFileBytes(const StateOwner& owner,
                                         std::span<const std::uint8_t> payload);

class StateFile {
public:
    // Takes hold of the file at `path`, waiting up to kStateFileWaitMs on `clock` while
    // another program holds it. Throws StateFileError when it stays held, and
    // StateFileWriteError when it could not be kept (e.g. its folder is missing).
    StateFile(std::string path, StateOwner owner, platform::Clock& clock);

    const std::string& Path() const { return path_; }

    // The payload kept for the owner; nothing when the file does not exist. Throws
    // StateFileError naming the file when it cannot be used.
    std::optional<std::vector<std::uint8_t>> Read() const;
    // Replaces the file as a whole (written aside, then renamed over it). Throws
    // StateFileWriteError with the system's reason when it cannot be written.
    void Write(std::span<const std::uint8_t> payload) const;

private:
    std::string path_;
    StateOwner owner_;
    platform::profile::FileLock lock_;
};

}  // namespace platform::onewire::models
