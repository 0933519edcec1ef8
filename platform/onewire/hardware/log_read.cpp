/*
 * Turns a logger read that the program announced into traffic on the line. Parse takes the first
 * frame apart into ROM, command, address and password. First starts the line read through Begin
 * and fills the first frame, and Next fills each later frame; Next relies on First having started
 * the read. Begin and ReadAhead fill ahead_ in pieces of up to kPiece bytes. NextPage checks each
 * page, rewrites its CRC where needed and hands the pages over one at a time, restarting through
 * Begin at standard speed when a page fails at overdrive.
 */
#include "platform/onewire/hardware/log_read.h"

#include <algorithm>
#include <array>

#include "platform/onewire/crc16.h"
#include "platform/onewire/rom_commands.h"

namespace platform::onewire {
namespace {

constexpr std::size_t kPage = 32;
constexpr std::size_t kPageWithCrc = kPage + 2;
constexpr std::size_t kCommandBytes = 3;  // command, address low and high
// Bytes read ahead at a time: eight exchanges of the adapters (128 bytes each), few
// enough that a page failing at overdrive wastes little.
constexpr std::size_t kPiece = 1024;

// The loggers' memory read with CRC; both families support overdrive.
struct LoggerRead {
    std::uint8_t family;
    std::uint8_t command;
    std::size_t password_bytes;
};
// Each entry gives the family, its read command and its password length. The table order does not
// matter, because ReadOf searches it by family.
constexpr std::array<LoggerRead, 2> kLoggerReads{{{0x21, 0xA5, 0}, {0x41, 0x69, 8}}};

const LoggerRead* ReadOf(std::uint8_t family) {
    const auto read = std::ranges::find(kLoggerReads, family, &LoggerRead::family);
    return read == kLoggerReads.end() ? nullptr : &*read;
}

}  // namespace

bool FamilyHasOverdrive(std::uint8_t family) {
    return ReadOf(family) != nullptr;
}

std::optional<LogRead> LogRead::Parse(std::span<const std::uint8_t> frame, int pages) {
    constexpr std::size_t kHeader = 1 + 8 + kCommandBytes;
    // kHeader is 12 bytes: Match ROM, the 8 ROM bytes and the three command bytes. The family is
    // the ROM's first byte (frame[1]) and the command sits at frame[9].
    if (pages <= 0 || frame.size() < kHeader || frame[0] != kMatchRom) return std::nullopt;
    LogRead read;
    std::copy_n(frame.begin() + 1, read.rom_.size(), read.rom_.begin());
    const LoggerRead* logger = ReadOf(read.rom_[0]);
    if (logger == nullptr || frame[9] != logger->command) return std::nullopt;
    const std::size_t header = kHeader + logger->password_bytes;
    // The frame must be exactly header plus one page with CRC, all of it bytes still to read. For
    // family 0x41 the header is 12 + 8 = 20 bytes, so the frame is 54.
    if (frame.size() != header + kPageWithCrc ||
        !std::ranges::all_of(frame.subspan(header), [](std::uint8_t b) { return b == 0xFF; })) {
        return std::nullopt;
    }
    read.command_ = logger->command;
    // The address is little-endian: frame[10] is the low byte and frame[11] the high byte.
    read.address_ = static_cast<std::uint16_t>(frame[10] | frame[11] << 8);
    read.password_.assign(frame.begin() + kHeader, frame.begin() + header);
    read.pages_ = pages;
    return read;
}

std::vector<std::uint8_t> LogRead::CommandFor(int page) const {
    // The address wraps at 16 bits. For example, page 3 of a read from 0x0100 gives 0x0100 + 96 =
    // 0x0160.
    const auto address = static_cast<std::uint16_t>(address_ + page * kPage);
    // Sized at once and filled in place (GCC 12 misreads an insert after a three-byte start
    // as an overread).
    std::vector<std::uint8_t> command(3 + password_.size());
    command[0] = command_;
    command[1] = static_cast<std::uint8_t>(address & 0xFF);
    command[2] = static_cast<std::uint8_t>(address >> 8);
    std::ranges::copy(password_, command.begin() + 3);
    return command;
}

std::size_t LogRead::LeftToRead() const {
    // Counts the bytes of the pages not yet handed over, minus those already read ahead. For
    // example, 10 pages with 2 delivered and 40 bytes ahead give 8 * 34 - 40 = 232. Reads are
    // capped by this value, so ahead_ never outgrows it.
    return static_cast<std::size_t>(pages_ - delivered_) * kPageWithCrc - ahead_.size();
}

bool LogRead::First(LineMaster& master, std::span<std::uint8_t> frame, bool overdrive,
                    bool line_at_overdrive) {
    speed_ = overdrive ? BusSpeed::Overdrive : BusSpeed::Standard;
    // The ROM, command, address and password come back as the line showed them; the
    // Match ROM before them as the program sent it.
    if (!Begin(master, 0, line_at_overdrive, frame.subspan(1, frame.size() - 1 - kPageWithCrc))) {
        return false;
    }
    const auto page = NextPage(master);
    if (!page) return false;
    std::ranges::copy(*page, frame.end() - kPageWithCrc);
    return true;
}

bool LogRead::Next(LineMaster& master, std::span<std::uint8_t> frame) {
    // A later frame must be exactly one page with CRC of bytes to read, and only while pages
    // remain.
    if (Done() || frame.size() != kPageWithCrc ||
        !std::ranges::all_of(frame, [](std::uint8_t b) { return b == 0xFF; })) {
        return false;
    }
    const auto page = NextPage(master);
    if (!page) return false;
    std::ranges::copy(*page, frame.begin());
    return true;
}

bool LogRead::Begin(LineMaster& master, int page, bool line_at_overdrive,
                    std::span<std::uint8_t> header_echo) {
    begun_at_ = page;
    // A new read on the line starts at `page`, so bytes read ahead for the old read no longer
    // apply.
    ahead_.clear();
    std::vector<std::uint8_t> out(rom_.begin(), rom_.end());
    const std::vector<std::uint8_t> command = CommandFor(page);
    out.insert(out.end(), command.begin(), command.end());
    bool selected = false;
    // The overdrive reset is tried only when the logger is still at overdrive. A Presence lets
    // plain Match ROM select it at that speed.
    if (speed_ == BusSpeed::Overdrive && line_at_overdrive) {
        if (!master.SetSpeed(BusSpeed::Overdrive)) return false;
        switch (master.Reset()) {
            case LineReset::Presence:
                out.insert(out.begin(), kMatchRom);
                selected = true;
                break;
            case LineReset::AdapterFailed:
                return false;
            case LineReset::NoPresence:
            case LineReset::Shorted:
                // Not at overdrive any more: the read goes on at standard speed.
                overdrive_failed_ = true;
                speed_ = BusSpeed::Standard;
                break;
        }
    }
    if (!selected) {
        // A standard reset is needed both for a plain read and before Overdrive Match ROM, which
        // the logger only takes at standard speed.
        if (!master.SetSpeed(BusSpeed::Standard) || master.Reset() != LineReset::Presence) {
            return false;
        }
        if (speed_ == BusSpeed::Overdrive) {
            // Overdrive Match ROM goes out alone at standard speed. After it, the line switches so
            // that the ROM and command in `out` follow at overdrive.
            std::array<std::uint8_t, 1> overdrive_match{kOverdriveMatchRom};
            if (!master.Touch(overdrive_match) || !master.SetSpeed(BusSpeed::Overdrive)) {
                return false;
            }
        } else {
            out.insert(out.begin(), kMatchRom);
        }
    }
    const std::size_t header = out.size();
    // Fills the first exchange up to kPiece bytes with read slots. For example, a standard header
    // of 1 + 8 + 3 = 12 bytes leaves 1012 bytes, or fewer if fewer remain.
    out.resize(header + std::min(kPiece - header, LeftToRead()), 0xFF);
    if (!master.Touch(out)) return false;
    // Copies the line's echo of the header's last bytes. An empty span, as on a restart, copies
    // nothing.
    std::copy(out.begin() + static_cast<std::ptrdiff_t>(header - header_echo.size()),
              out.begin() + static_cast<std::ptrdiff_t>(header), header_echo.begin());
    ahead_.assign(out.begin() + static_cast<std::ptrdiff_t>(header), out.end());
    return true;
}

bool LogRead::ReadAhead(LineMaster& master) {
    const std::size_t count = std::min(kPiece, LeftToRead());
    // With nothing left, this returns false so that NextPage fails instead of looping forever.
    if (count == 0) return false;
    std::vector<std::uint8_t> bytes(count, 0xFF);
    if (!master.Touch(bytes)) return false;
    ahead_.insert(ahead_.end(), bytes.begin(), bytes.end());
    return true;
}

std::optional<std::vector<std::uint8_t>> LogRead::NextPage(LineMaster& master) {
    while (ahead_.size() < kPageWithCrc) {
        if (!ReadAhead(master)) return std::nullopt;
    }
    std::vector<std::uint8_t> page(ahead_.begin(), ahead_.begin() + kPageWithCrc);
    const bool begins_read = delivered_ == begun_at_;
    // At standard speed, only the first page of a restarted read is checked. The program cannot
    // check it, because its CRC covers a command and address the program never sent.
    if (speed_ == BusSpeed::Overdrive || (begins_read && begun_at_ > 0)) {
        const std::vector<std::uint8_t> command = CommandFor(delivered_);
        const std::uint16_t seed =
            begins_read ? Crc16(std::span(command).first(kCommandBytes)) : 0;
        if (Crc16(page, seed) != kCrc16Residue) {
            if (speed_ == BusSpeed::Standard) return std::nullopt;  // wrong at standard too
            overdrive_failed_ = true;
            speed_ = BusSpeed::Standard;
            // The restart sets begun_at_ to delivered_, so the retried page is checked again at
            // standard speed. A second failure ends in nullopt, which keeps the recursion to one
            // level.
            if (!Begin(master, delivered_, false, {})) return std::nullopt;
            return NextPage(master);
        }
        // Pages after the first inherit the command CRC on the line, so their CRC is recomputed
        // over the page alone, inverted and stored low byte first. The first page of the whole
        // read keeps the line's CRC, which matches the program's own command.
        if (begins_read && delivered_ > 0) {
            // Inside the program's read a page's CRC covers the page alone.
            const auto crc = static_cast<std::uint16_t>(~Crc16(std::span(page).first(kPage)));
            page[kPage] = static_cast<std::uint8_t>(crc & 0xFF);
            page[kPage + 1] = static_cast<std::uint8_t>(crc >> 8);
        }
    }
    // Removes the page from the front of ahead_ only once it has been accepted, so a failed check
    // leaves no partial state.
    ahead_.erase(ahead_.begin(), ahead_.begin() + kPageWithCrc);
    ++delivered_;
    return page;
}

}  // namespace platform::onewire
