#pragma once
// The 32-byte scratchpad through which every memory write of the loggers goes: write
// scratchpad loads it with a target address and data, read scratchpad shows it with its
// ending offset and status (E/S), copy scratchpad moves it to memory when the master
// repeats the target address and the E/S byte exactly (the authorization pattern).
#include <array>
#include <cstdint>
#include <span>

namespace platform::onewire::models {

class Scratchpad {
public:
    static constexpr std::uint8_t kCopied = 0x80;    // AA: authorization accepted
    static constexpr std::uint8_t kOverflow = 0x40;  // OF: data beyond the end
    static constexpr std::uint8_t kPartial = 0x20;   // PF: no complete data written
    static constexpr std::uint8_t kEndingOffset = 0x1F;

    // `reports_overflow`: the chip flags data written beyond the scratchpad's end in
    // E/S (family 0x21); family 0x41 drops such data without a flag.
    explicit Scratchpad(bool reports_overflow) : reports_overflow_(reports_overflow) {}

    void Begin(std::uint16_t target);
    // Stores the next data byte; false when it falls beyond the end and is dropped.
    bool Write(std::uint8_t byte);

    std::uint16_t Target() const { return target_; }
    std::uint8_t Status() const;
    bool Full() const { return written_ && end_ == kEndingOffset; }
    std::uint8_t At(int offset) const { return data_[static_cast<std::size_t>(offset)]; }
    bool Authorizes(std::uint16_t target, std::uint8_t status) const;
    // The bytes from the target offset to the ending offset.
    std::span<const std::uint8_t> Pending() const;
    void MarkCopied() { copied_ = true; }

private:
    int Offset() const { return target_ & kEndingOffset; }

    const bool reports_overflow_;
    std::array<std::uint8_t, 32> data_{};
    std::uint16_t target_ = 0;
    int end_ = 0;
    bool written_ = false;
    bool overflow_ = false;
    bool copied_ = false;
};

}  // namespace platform::onewire::models
