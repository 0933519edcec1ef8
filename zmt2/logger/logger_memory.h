#pragma once
// The memory protocol of the selected logger (CurrentDevice.Rom) inside the cycle's
// adapter session: page reads checked with the 1-Wire CRC-16, writes through the
// scratchpad (write, read back, copy) and the command frames of mission programming.
// Worker thread only. Nothing is retried here: every failed check fails the operation.
#include <cstdint>
#include <span>

#include "platform/onewire/adapter_library.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

inline constexpr int kPageSize = 32;

class LoggerMemory {
public:
    enum class CommandResult { Done, AccessFailed, FrameFailed };

    LoggerMemory(LoggerState& state, platform::onewire::AdapterLibrary& library);

    // Reads `count` pages from page `first` into `out` (count × 32 bytes), streamed as one
    // transfer with the ROM in its first frame; false at the first page whose CRC fails.
    bool ReadPages(int first, int count, std::span<std::uint8_t> out);
    // ReadPages for a logger's log, announced to the library as such: it may carry the
    // pages faster (AdapterLibrary::LogReadFollows).
    bool ReadLogPages(int first, int count, std::span<std::uint8_t> out);
    // Writes 1 to 32 bytes within one page.
    bool WriteMemory(std::uint16_t address, std::span<const std::uint8_t> data);
    // Selects the logger, accesses it and sends `frame`; the frame receives the bytes read.
    CommandResult SendCommand(std::span<std::uint8_t> frame);
    // Makes the logger the adapter's current device (its ROM through the library).
    void Select();

private:
    struct Target {
        platform::onewire::RomWords rom;
        bool family41 = false;
    };

    Target CurrentTarget() const;
    void PrepareLine();
    bool Read(int first, int count, std::span<std::uint8_t> out, bool log);
    bool WriteScratchpad(const Target& target, std::uint16_t address,
                         std::span<const std::uint8_t> data);
    bool CheckScratchpad(std::uint16_t address, std::span<const std::uint8_t> data);
    bool CopyScratchpad(const Target& target, std::uint16_t address, std::size_t length);
    void Select(const Target& target);

    LoggerState& state_;
    platform::onewire::AdapterLibrary& library_;
};

}  // namespace zmt2
