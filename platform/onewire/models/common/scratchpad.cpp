/*
 * Tracks the scratchpad's target, ending offset and flags, so that read scratchpad can report them
 * and copy scratchpad can check the authorization pattern against them.
 */
#include "platform/onewire/models/common/scratchpad.h"

namespace platform::onewire::models {

void Scratchpad::Begin(std::uint16_t target) {
    target_ = target;
    // Until a byte is written, the ending offset equals the target offset and PF stays set.
    end_ = Offset();
    written_ = false;
    overflow_ = false;
    copied_ = false;
}

bool Scratchpad::Write(std::uint8_t byte) {
    // Example: target offset 0x1E stores bytes at 0x1E and 0x1F; the third byte sets the overflow
    // flag and is dropped.
    const int offset = written_ ? end_ + 1 : Offset();
    if (offset > kEndingOffset) {
        overflow_ = true;
        return false;
    }
    data_[static_cast<std::size_t>(offset)] = byte;
    end_ = offset;
    written_ = true;
    return true;
}

std::uint8_t Scratchpad::Status() const {
    std::uint8_t status = static_cast<std::uint8_t>(end_);
    if (copied_) status |= kCopied;
    if (overflow_ && reports_overflow_) status |= kOverflow;
    if (!written_) status |= kPartial;
    return status;
}

bool Scratchpad::Authorizes(std::uint16_t target, std::uint8_t status) const {
    return written_ && !copied_ && target == target_ && status == Status();
}

std::span<const std::uint8_t> Scratchpad::Pending() const {
    return std::span(data_).subspan(static_cast<std::size_t>(Offset()),
                                    static_cast<std::size_t>(end_ - Offset() + 1));
}

}  // namespace platform::onewire::models
