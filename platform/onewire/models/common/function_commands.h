#pragma once
// The memory function commands both logger families share in form: reading memory
// (with or without CRC-16), the three scratchpad commands, and the commands that take a
// password and a dummy byte before they act. A family builds them with its own command
// codes, password length and rules.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/onewire/models/common/scratchpad.h"

namespace platform::onewire::models {

// One function command in progress. It is fed every byte slot after the command byte.
class FunctionCommand {
public:
    virtual ~FunctionCommand() = default;
    // What the device drives while the master sends `out`; 0xFF leaves the line alone.
    virtual std::uint8_t Touch(std::uint8_t out) = 0;
};

// Accepts or refuses the password bytes that followed a command; empty: no password.
using PasswordCheck = std::function<bool(std::span<const std::uint8_t>)>;

struct MemoryRead {
    std::uint8_t command = 0;
    bool with_crc = true;
    std::size_t password_bytes = 0;
    PasswordCheck password_ok;
    std::uint32_t memory_size = 0;
    std::function<std::uint8_t(std::uint32_t address)> read;
    // Fault injection: the CRC after this page goes out damaged (-1: none).
    int bad_crc_page = -1;
};

// Command, target address (low, high), then the password when there is one; the data
// streams from the address to the end of memory, and with CRC the complement of the
// CRC-16 follows every page end. The first CRC also covers the command and address, the
// later ones only their page. A refused password leaves the line alone.
std::unique_ptr<FunctionCommand> MakeReadMemory(MemoryRead setup);

// Target address, then data into the scratchpad. `crc_at_end`: once the scratchpad's
// last byte is written the master can read the complement of the CRC-16 of command,
// address and data.
std::unique_ptr<FunctionCommand> MakeWriteScratchpad(Scratchpad& scratchpad, bool crc_at_end);

// Sends target address, E/S, the data from the target offset to the scratchpad's end and
// the complement of the CRC-16 of all that and the command.
std::unique_ptr<FunctionCommand> MakeReadScratchpad(Scratchpad& scratchpad);

struct ScratchpadCopy {
    std::size_t password_bytes = 0;
    PasswordCheck password_ok;
    // Copies the pending bytes to memory at `target`; false when the chip refuses.
    std::function<bool(std::uint16_t target, std::span<const std::uint8_t> data)> copy;
};

// Target address, E/S and the password; a copy that is authorized and done is answered
// with alternating 0 and 1 bits (0xAA per byte), a refused one leaves the line at 0xFF.
std::unique_ptr<FunctionCommand> MakeCopyScratchpad(Scratchpad& scratchpad, ScratchpadCopy setup);

// The password, then a dummy byte on which the command acts when the password is right.
std::unique_ptr<FunctionCommand> MakeConfirmedCommand(std::size_t password_bytes,
                                                      PasswordCheck password_ok,
                                                      std::function<void()> action);

}  // namespace platform::onewire::models
