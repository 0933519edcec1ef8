#pragma once
// A logger's log read that the program announced (AdapterLibrary::LogReadFollows). The
// program reads on as usual: a first frame with Match ROM, the ROM, the logger family's
// read command with CRC, the address (and on family 0x41 the password), then 32 data
// bytes and the CRC to read; every later frame 34 bytes to read for the next page. Here
// the pages come from pieces read ahead on the line, so that an adapter moves much in
// one exchange, and at overdrive speed when the session allows it: the logger is then
// addressed with Overdrive Match ROM (or, while it is still at overdrive from the read
// before, with an overdrive reset and Match ROM) and every page is checked by its CRC
// here. A page that fails its check at overdrive, or a logger that does not answer an
// overdrive reset, sends the read back to standard speed for good: the page is read
// again from its address, checked, and handed over as the program expects it (its CRC
// then covers the page alone), and the read goes on from there. So every page reaches
// the program once, in order. At standard speed the pages go through unchecked, as the
// program checks them itself.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/onewire/hardware/line_master.h"

namespace platform::onewire {

// The logger families whose devices support overdrive speed.
bool FamilyHasOverdrive(std::uint8_t family);

class LogRead {
public:
    // The read that `frame` begins, of `pages` pages; nothing when the frame is no memory
    // read with CRC of a logger family known here, or not laid out as above.
    static std::optional<LogRead> Parse(std::span<const std::uint8_t> frame, int pages);

    const Rom& Target() const { return rom_; }

    // The first frame, in place: at overdrive when `overdrive`, starting with an overdrive
    // reset when `line_at_overdrive` (the logger still runs at it). False when the
    // adapter failed, the logger did not answer or a page could not be read right.
    bool First(LineMaster& master, std::span<std::uint8_t> frame, bool overdrive,
               bool line_at_overdrive);
    // A later frame, in place; false as for First, and for a frame that is not the next
    // page's.
    bool Next(LineMaster& master, std::span<std::uint8_t> frame);

    bool Done() const { return delivered_ == pages_; }
    // Whether the logger runs at overdrive now, and whether overdrive failed in the read.
    bool AtOverdrive() const { return speed_ == BusSpeed::Overdrive; }
    bool OverdriveFailed() const { return overdrive_failed_; }

private:
    LogRead() = default;

    // Starts reading at page `page` (0: the first of the read) at speed_, with a reset.
    bool Begin(LineMaster& master, int page, bool line_at_overdrive,
               std::span<std::uint8_t> header_echo);
    // Reads the next piece ahead.
    bool ReadAhead(LineMaster& master);
    // The next page with its CRC, as the program expects it.
    std::optional<std::vector<std::uint8_t>> NextPage(LineMaster& master);
    // The read command and address of page `page`, and the password.
    std::vector<std::uint8_t> CommandFor(int page) const;
    std::size_t LeftToRead() const;

    Rom rom_{};
    std::uint8_t command_ = 0;
    std::uint16_t address_ = 0;
    std::vector<std::uint8_t> password_;
    int pages_ = 0;
    int delivered_ = 0;
    // Read from the line and not handed over, from the start of page delivered_ on.
    std::vector<std::uint8_t> ahead_;
    // The page the line's current read began with: its CRC covers command and address.
    int begun_at_ = 0;
    BusSpeed speed_ = BusSpeed::Standard;
    bool overdrive_failed_ = false;
};

}  // namespace platform::onewire
