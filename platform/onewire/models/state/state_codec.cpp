/*
 * Encodes and decodes the state payload one fixed-width field at a time, lowest byte first. The
 * reader refuses any read past the end with StateFileError.
 */
#include "platform/onewire/models/state/state_codec.h"

#include <algorithm>

#include "platform/onewire/models/common/bytes.h"

namespace platform::onewire::models {

void StateWriter::U32(std::uint32_t value) {
    // Lowest byte first: 0x12345678 is written as 78 56 34 12.
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
}

void StateWriter::I64(std::int64_t value) {
    // Stored as the two's-complement bits of the unsigned type, so -1 is written as eight 0xFF
    // bytes.
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void StateWriter::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> StateReader::Take(std::size_t count) {
    // The check compares the remaining bytes rather than computing position_ + count, so a huge
    // count cannot wrap around, and position_ never passes the end.
    if (bytes_.size() - position_ < count) throw StateFileError("the state ends too early");
    const auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
}

std::uint8_t StateReader::U8() {
    return Take(1)[0];
}

bool StateReader::Bool() {
    const std::uint8_t value = U8();
    // Only 0 and 1 are valid flags; any other byte marks the state as damaged.
    if (value > 1) throw StateFileError("the state holds an invalid flag");
    return value == 1;
}

std::uint32_t StateReader::U32() {
    return GetLe(Take(4));
}

std::int64_t StateReader::I64() {
    const auto bytes = Take(8);
    std::uint64_t bits = 0;
    // Builds the value from the last byte down, undoing I64's lowest-first order.
    for (std::size_t i = 8; i-- > 0;) bits = (bits << 8) | bytes[i];
    return static_cast<std::int64_t>(bits);
}

void StateReader::Bytes(std::span<std::uint8_t> out) {
    std::ranges::copy(Take(out.size()), out.begin());
}

void StateReader::ExpectEnd() const {
    if (position_ != bytes_.size()) throw StateFileError("the state has unexpected trailing data");
}

}  // namespace platform::onewire::models
