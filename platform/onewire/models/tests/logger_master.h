#pragma once
// The master's side of the traffic with one emulated logger, for tests: transactions of
// a reset, a selection and a frame, and the memory frames built on them, with their
// checks done here and not by the model.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/onewire/device_model.h"
#include "platform/onewire/models/testing/master_frames.h"

namespace platform::onewire::models::test {

using master::Bytes;
using master::Crc16;

class Master {
public:
    explicit Master(DeviceModel& device) : device_(device) {}

    bool Family41() const { return device_.RomCode()[0] == 0x41; }

    // Reset, selection, then every byte of `frame`; what the line showed for each byte.
    Bytes Transaction(const Bytes& frame);

    // Pages first .. first + count - 1 with read memory with CRC; nothing when a page's
    // CRC is wrong.
    std::optional<Bytes> ReadPages(int first, int count);
    std::uint8_t ReadByte(std::uint16_t address);

    void WriteScratchpad(std::uint16_t address, const Bytes& data);
    // Target address, E/S, then `data_bytes` bytes of data.
    Bytes ReadScratchpad(std::size_t data_bytes);
    // The last byte the line showed after the copy frame: 0xAA or 0x55 when copied.
    std::uint8_t CopyScratchpad(std::uint16_t address, std::uint8_t ending_status);
    // Write, read back, check, copy; true when the copy was confirmed.
    bool WriteMemory(std::uint16_t address, const Bytes& data);

    // A command followed, on family 0x41, by the password and the dummy byte.
    void Command(std::uint8_t command);

    master::Password password{};

private:
    DeviceModel& device_;
};

}  // namespace platform::onewire::models::test
