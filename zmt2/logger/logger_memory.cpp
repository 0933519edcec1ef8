/*
 * LoggerMemory builds raw 1-Wire frames and passes them to the library's Block calls. Those calls
 * overwrite the 0xFF slots in a frame with the bytes read back. Each public operation takes a
 * Target snapshot, the ROM and family under the lock, once and uses it to the end. A window reset
 * of CurrentDevice partway through therefore cannot change the addressed device. Reads send a
 * match-ROM and read-memory header once and then collect 32 data bytes and 2 CRC bytes per page.
 * Writes go scratchpad write, read-back comparison, then copy. Family 0x41 uses other command
 * codes and appends DevicePassword to reads and copies.
 */
#include "zmt2/logger/logger_memory.h"

#include <algorithm>
#include <vector>

#include "zmt2/logger/crc16.h"

namespace zmt2 {

namespace {

constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kReadMemoryType0 = 0xA5;
constexpr std::uint8_t kReadMemoryType1 = 0x69;
constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpadType0 = 0x55;
constexpr std::uint8_t kCopyScratchpadType1 = 0x99;
constexpr int kCrcBytes = 2;
constexpr int kCopyTrailer = 10;  // read slots in which the logger confirms the copy
// With this PortType, PrepareLine never calls the library's line preparation, even when the line
// checks fail.
constexpr std::int32_t kLptAdapter = 1;

std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t High(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// E/S byte of the scratchpad protocol. Example: address 0x245 with 4 bytes gives (581 + 3) % 32 =
// 8. A whole page at 0x240 gives (576 + 31) % 32 = 31.
std::uint8_t EndingOffset(std::uint16_t address, std::size_t length) {
    return static_cast<std::uint8_t>((address + length - 1) % kPageSize);
}

void AppendPassword(std::vector<std::uint8_t>& frame) {
    frame.insert(frame.end(), LoggerState::DevicePassword.begin(),
                 LoggerState::DevicePassword.end());
}

}  // namespace

LoggerMemory::LoggerMemory(LoggerState& state, platform::onewire::AdapterLibrary& library)
    : state_(state), library_(library) {}

LoggerMemory::Target LoggerMemory::CurrentTarget() const {
    auto lock = state_.Lock();
    // The ROM array is copied out under the lock, so the caller works on its own copy.
    return {state_.CurrentDevice.Rom, IsFamily41(state_.ChipType)};
}

void LoggerMemory::PrepareLine() {
    const std::int32_t session = state_.SessionHandle;
    // The line is prepared when either check reports something other than 1. The second check runs
    // only if the first passed.
    bool ready = library_.CheckLine(session, 1, 0) == 1;
    if (ready) ready = library_.CheckLineState(session, state_.AdapterState) == 1;
    if (!ready && state_.PortType != kLptAdapter)
        library_.PrepareLine(session, state_.AdapterState);
}

bool LoggerMemory::ReadPages(int first, int count, std::span<std::uint8_t> out) {
    return Read(first, count, out, false);
}

bool LoggerMemory::ReadLogPages(int first, int count, std::span<std::uint8_t> out) {
    return Read(first, count, out, true);
}

bool LoggerMemory::Read(int first, int count, std::span<std::uint8_t> out, bool log) {
    // count × 32 bytes must fit. For example, count 2 needs at least 64 bytes in out.
    if (count <= 0 || out.size() < static_cast<std::size_t>(count) * kPageSize) return false;
    const Target target = CurrentTarget();
    PrepareLine();
    // The announcement precedes the first frame and carries the whole page count.
    if (log) library_.LogReadFollows(state_.SessionHandle, count);
    std::vector<std::uint8_t> frame;
    for (int page = first; page < first + count; ++page) {
        std::uint16_t crc = 0;
        frame.clear();
        // Only the first frame carries the header. Later frames are 34 read slots each, continuing
        // the same stream.
        if (page == first) {
            const auto address = static_cast<std::uint16_t>(page * kPageSize);
            const std::uint8_t command = target.family41 ? kReadMemoryType1 : kReadMemoryType0;
            frame.push_back(kMatchRom);
            // Each ROM word contributes its low byte, so the header is 1 + 8 + 3 = 12 bytes.
            for (const std::uint16_t word : target.rom) frame.push_back(Low(word));
            frame.insert(frame.end(), {command, Low(address), High(address)});
            // The CRC is seeded with the command and address bytes only, not the ROM or the
            // password. It then runs on over the 34 bytes received. Later pages start again from
            // 0.
            crc = Crc16(crc, std::span(frame).last(3));
            if (target.family41) AppendPassword(frame);
        }
        // Example frame sizes: 12 + 34 = 46 bytes for the first family-0x21 frame, 54 with the
        // family-0x41 password, and 34 for each later page.
        frame.insert(frame.end(), kPageSize + kCrcBytes, 0xFF);
        const auto length = static_cast<std::int16_t>(frame.size());
        const std::int16_t sent =
            page == first ? library_.BlockWithReset(state_.SessionHandle, frame.data(), length)
                          : library_.Block(state_.SessionHandle, frame.data(), length);
        if (sent != length) return false;
        const auto received = std::span(frame).last(kPageSize + kCrcBytes);
        // The CRC over the data and its received CRC must give the residue. On a mismatch the
        // pages already copied stay in out.
        if (Crc16(crc, received) != kCrc16Residue) return false;
        std::copy_n(received.begin(), kPageSize,
                    out.begin() + static_cast<std::ptrdiff_t>(page - first) * kPageSize);
    }
    return true;
}

bool LoggerMemory::WriteMemory(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > kPageSize) return false;
    const Target target = CurrentTarget();
    // Evaluation short-circuits: nothing is copied into memory unless the read-back matches
    // exactly.
    return WriteScratchpad(target, address, data) && CheckScratchpad(address, data) &&
           CopyScratchpad(target, address, data.size());
}

bool LoggerMemory::WriteScratchpad(const Target& target, std::uint16_t address,
                                   std::span<const std::uint8_t> data) {
    Select(target);
    if (library_.AccessDevice(state_.SessionHandle, state_.AdapterState) < 1) return false;
    std::vector<std::uint8_t> frame{kWriteScratchpad, Low(address), High(address)};
    frame.insert(frame.end(), data.begin(), data.end());
    const std::int16_t sent =
        library_.Block(state_.SessionHandle, frame.data(), static_cast<std::int16_t>(frame.size()));
    // Block must carry all three header bytes plus the data. For example, 32 data bytes need a
    // frame of 35 bytes sent.
    return sent - 3 == static_cast<std::int16_t>(data.size());
}

// There is no Select here. The read-back goes to the device that WriteScratchpad selected just
// before.
bool LoggerMemory::CheckScratchpad(std::uint16_t address, std::span<const std::uint8_t> data) {
    if (library_.AccessDevice(state_.SessionHandle, state_.AdapterState) != 1) return false;
    std::vector<std::uint8_t> frame(data.size() + 4, 0xFF);
    frame[0] = kReadScratchpad;
    const auto length = static_cast<std::int16_t>(frame.size());
    if (library_.Block(state_.SessionHandle, frame.data(), length) != length) return false;
    // The reply holds the target address, the ending offset, then the data. Each must equal what
    // was written, so a read-back that reports another ending offset also fails.
    return frame[1] == Low(address) && frame[2] == High(address) &&
           frame[3] == EndingOffset(address, data.size()) &&
           std::equal(data.begin(), data.end(), frame.begin() + 4);
}

bool LoggerMemory::CopyScratchpad(const Target& target, std::uint16_t address, std::size_t length) {
    Select(target);
    if (library_.AccessDevice(state_.SessionHandle, state_.AdapterState) != 1) return false;
    // The copy repeats the address and the ending offset, which authorise the transfer from the
    // scratchpad.
    std::vector<std::uint8_t> frame{target.family41 ? kCopyScratchpadType1 : kCopyScratchpadType0,
                                    Low(address), High(address), EndingOffset(address, length)};
    if (target.family41) AppendPassword(frame);
    frame.insert(frame.end(), kCopyTrailer, 0xFF);
    const auto sent = static_cast<std::int16_t>(frame.size());
    if (library_.Block(state_.SessionHandle, frame.data(), sent) != sent) return false;
    // The last read slot must show 0x55 or 0xAA. Any other value, such as the untouched 0xFF,
    // fails the write.
    return frame.back() == 0x55 || frame.back() == 0xAA;
}

// AccessFailed means the frame was never sent. FrameFailed means Block carried fewer bytes than
// the frame holds.
LoggerMemory::CommandResult LoggerMemory::SendCommand(std::span<std::uint8_t> frame) {
    Select(CurrentTarget());
    if (library_.AccessDevice(state_.SessionHandle, state_.AdapterState) < 1) {
        return CommandResult::AccessFailed;
    }
    const auto length = static_cast<std::int16_t>(frame.size());
    return library_.Block(state_.SessionHandle, frame.data(), length) == length
               ? CommandResult::Done
               : CommandResult::FrameFailed;
}

void LoggerMemory::Select() {
    Select(CurrentTarget());
}

void LoggerMemory::Select(const Target& target) {
    // Copied because RomData takes a mutable array, while the target is const.
    platform::onewire::RomWords rom = target.rom;
    library_.RomData(state_.SessionHandle, state_.AdapterState, rom);
}

}  // namespace zmt2
