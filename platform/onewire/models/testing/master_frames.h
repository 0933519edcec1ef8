#pragma once
// For tests and benchmarks: the master's side of the loggers' memory protocol, with the
// checks a master makes done here and not by the models (the CRC is the master's own).
// The frames leave out the reset and the ROM selection before them; a transaction is
// whatever carries a frame to the selected logger and gives back what the line showed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/onewire/crc16.h"

namespace platform::onewire::models::master {

using Bytes = std::vector<std::uint8_t>;
using Password = std::array<std::uint8_t, 8>;

constexpr std::size_t kPage = 32;
constexpr std::size_t kPageWithCrc = kPage + 2;

// The master's CRC-16 (the adapter library's).
using platform::onewire::Crc16;

inline std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
inline std::uint8_t High(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// Read memory with CRC from page `first`: command and address, then on family 0x41 the
// password. The CRC of the first page starts over the command and address.
inline Bytes ReadMemoryFrame(bool family41, int first, const Password& password) {
    const auto address = static_cast<std::uint16_t>(first * static_cast<int>(kPage));
    Bytes frame{static_cast<std::uint8_t>(family41 ? 0x69 : 0xA5), Low(address), High(address)};
    if (family41) frame.insert(frame.end(), password.begin(), password.end());
    return frame;
}
inline std::uint16_t FirstPageCrc(const Bytes& read_memory_frame) {
    return Crc16(std::span(read_memory_frame).first(3));
}
// A page's 32 data bytes as read (each page's CRC follows it), checked against the CRC
// begun with `crc`.
inline std::optional<Bytes> CheckedPage(std::span<const std::uint8_t> page_with_crc,
                                        std::uint16_t crc = 0) {
    if (page_with_crc.size() != kPageWithCrc || Crc16(page_with_crc, crc) != onewire::kCrc16Residue) {
        return std::nullopt;
    }
    return Bytes(page_with_crc.begin(), page_with_crc.begin() + kPage);
}

inline Bytes WriteScratchpadFrame(std::uint16_t address, std::span<const std::uint8_t> data) {
    Bytes frame{0x0F, Low(address), High(address)};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}
// Command, then target address, E/S and `data_bytes` bytes to read.
inline Bytes ReadScratchpadFrame(std::size_t data_bytes) {
    Bytes frame(data_bytes + 4, 0xFF);
    frame[0] = 0xAA;
    return frame;
}
inline std::uint8_t EndingOffset(std::uint16_t address, std::size_t data_bytes) {
    return static_cast<std::uint8_t>((address + data_bytes - 1) % kPage);
}
// Whether what the line showed for ReadScratchpadFrame is `data` at `address`.
inline bool ScratchpadHolds(const Bytes& line, std::uint16_t address,
                            std::span<const std::uint8_t> data) {
    const Bytes head{0xAA, Low(address), High(address), EndingOffset(address, data.size())};
    return line.size() == head.size() + data.size() &&
           std::equal(head.begin(), head.end(), line.begin()) &&
           std::equal(data.begin(), data.end(), line.begin() + 4);
}
// Copy scratchpad with the authorisation (and on family 0x41 the password), then the
// time slots in which the logger answers.
inline Bytes CopyScratchpadFrame(bool family41, std::uint16_t address, std::uint8_t ending_status,
                                 const Password& password) {
    Bytes frame{static_cast<std::uint8_t>(family41 ? 0x99 : 0x55), Low(address), High(address),
                ending_status};
    if (family41) frame.insert(frame.end(), password.begin(), password.end());
    frame.insert(frame.end(), 10, 0xFF);
    return frame;
}
// The line's last byte after the copy frame says the copy was done.
inline bool CopyConfirmed(std::uint8_t last) {
    return last == 0xAA || last == 0x55;
}

// Carries a frame to the selected logger: what the line showed, nothing when it failed.
using Transaction = std::function<std::optional<Bytes>(const Bytes& frame)>;

// Write scratchpad, read it back and compare, copy it: the master's memory write.
inline bool WriteMemory(const Transaction& transaction, bool family41, std::uint16_t address,
                        std::span<const std::uint8_t> data, const Password& password) {
    if (!transaction(WriteScratchpadFrame(address, data))) return false;
    const std::optional<Bytes> back = transaction(ReadScratchpadFrame(data.size()));
    if (!back || !ScratchpadHolds(*back, address, data)) return false;
    const std::optional<Bytes> copy = transaction(
        CopyScratchpadFrame(family41, address, EndingOffset(address, data.size()), password));
    return copy && !copy->empty() && CopyConfirmed(copy->back());
}

}  // namespace platform::onewire::models::master
