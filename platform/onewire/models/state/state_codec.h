#pragma once
// The payload of a logger state file: fixed-width values, little-endian, in the order
// the chip writes them. A reader that runs out of bytes, or a payload with bytes left
// over, is a damaged state file.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace platform::onewire::models {

// A state file that cannot be used; the message names the file and the reason.
class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A state file that cannot be written (or kept): the logger's changes would be lost.
class StateFileWriteError : public StateFileError {
public:
    using StateFileError::StateFileError;
};

class StateWriter {
public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void U32(std::uint32_t value);
    void I64(std::int64_t value);
    void Bytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class StateReader {
public:
    explicit StateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t U8();
    bool Bool();
    std::uint32_t U32();
    std::int64_t I64();
    void Bytes(std::span<std::uint8_t> out);
    // Throws when bytes are left over.
    void ExpectEnd() const;

private:
    std::span<const std::uint8_t> Take(std::size_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace platform::onewire::models
