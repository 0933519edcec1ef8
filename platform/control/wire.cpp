#include "platform/control/wire.h"

namespace platform::control {

void WireWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
}

void WireWriter::U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
}

void WireWriter::Bytes(std::span<const std::uint8_t> bytes) {
    U32(static_cast<std::uint32_t>(bytes.size()));
    Raw(bytes);
}

void WireWriter::Text(std::string_view text) {
    Bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void WireWriter::Raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> WireReader::Take(std::size_t size) {
    // Once ok_ is false even a Take of zero bytes fails, so the reader stays failed.
    if (!ok_ || rest_.size() < size) {
        ok_ = false;
        return {};
    }
    const std::span<const std::uint8_t> taken = rest_.first(size);
    rest_ = rest_.subspan(size);
    return taken;
}

std::uint8_t WireReader::U8() {
    const auto b = Take(1);
    return b.empty() ? 0 : b[0];
}

std::uint16_t WireReader::U16() {
    const auto b = Take(2);
    return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t WireReader::U32() {
    const auto b = Take(4);
    if (b.empty()) return 0;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::vector<std::uint8_t> WireReader::Bytes(std::size_t limit) {
    const std::uint32_t size = U32();
    // The length is checked before Take, so an oversized prefix fails the reader without consuming
    // any body bytes.
    if (size > limit) {
        ok_ = false;
        return {};
    }
    const auto b = Take(size);
    return {b.begin(), b.end()};
}

std::string WireReader::Text(std::size_t limit) {
    const std::vector<std::uint8_t> bytes = Bytes(limit);
    return {bytes.begin(), bytes.end()};
}

std::span<const std::uint8_t> WireReader::Raw(std::size_t size) {
    return Take(size);
}

}  // namespace platform::control
