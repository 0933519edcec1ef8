#pragma once
// The byte order of control messages: little-endian integers, and texts and byte strings
// with a 32-bit length ahead.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::control {

class WireWriter {
public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void Bytes(std::span<const std::uint8_t> bytes);
    void Text(std::string_view text);
    void Raw(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads what a WireWriter wrote; every read fails once the input fell short (and stays
// failed), so a reader checks Ok() once at the end.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    // A length-prefixed byte string or text of at most `limit` bytes (longer: failed).
    std::vector<std::uint8_t> Bytes(std::size_t limit);
    std::string Text(std::size_t limit);
    // Exactly `size` bytes.
    std::span<const std::uint8_t> Raw(std::size_t size);

    // Marks the input as malformed (a value the caller found out of bounds).
    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::span<const std::uint8_t> Take(std::size_t size);

    std::span<const std::uint8_t> rest_;
    bool ok_ = true;
};

}  // namespace platform::control
