#pragma once
// The serial 1-Wire line-driver adapter (adapter type 1): a chip behind a UART at 9600
// baud that works in two modes. In command mode every byte is a command; in data mode
// every byte is sent on the 1-Wire line (eight time slots) and answered with what the
// line showed, except 0xE3, which returns to command mode (0xE3 twice sends 0xE3).
// A break on the serial line resets the chip: command mode, its first reset command only
// serves it to measure the host's bit timing and is not answered.
#include <cstdint>

namespace platform::onewire::line_driver {

constexpr int kBaud = 9600;

// Mode switches (no answer).
constexpr std::uint8_t kDataMode = 0xE1;     // in command mode
constexpr std::uint8_t kCommandMode = 0xE3;  // in data mode; ignored in command mode

// Reset pulse at standard speed; answered with 110V VVRR: RR is the line's answer (10, an
// alarming presence, counts as a presence).
constexpr std::uint8_t kReset = 0xC1;
constexpr std::uint8_t kResetAnswerMask = 0xE0;
constexpr std::uint8_t kResetAnswer = 0xC0;
constexpr std::uint8_t kResetShorted = 0x00;
constexpr std::uint8_t kResetPresence = 0x01;
constexpr std::uint8_t kResetNoPresence = 0x03;
constexpr std::uint8_t kChipVersion = 0x0C;  // VVV = 3, in the reset answer

// One time slot writing 1 (and reading the line); answered with the command whose two
// low bits both carry the bit read.
constexpr std::uint8_t kBitOne = 0x91;
constexpr std::uint8_t kBitAnswerMask = 0xFC;

// Search accelerator (no answer). While it is on, data mode takes the 64 positions of a
// search as 16 bytes: position n uses bits 2(n mod 4) and 2(n mod 4) + 1 of byte n / 4.
// The host puts the branch to take at a disagreement into the upper bit; the answer
// carries in the lower bit whether the devices disagreed (or none was left) and in the
// upper bit the branch taken.
constexpr std::uint8_t kAcceleratorOn = 0xB1;
constexpr std::uint8_t kAcceleratorOff = 0xA1;
constexpr int kSearchBytes = 16;

// Configuration writes 0PPPVVV1, answered with the same byte with bit 0 cleared: line
// timing suited to long lines of several loggers.
constexpr std::uint8_t kPulldownSlewRate = 0x17;  // 1.37 V/µs
constexpr std::uint8_t kWriteOneLowTime = 0x45;   // 10 µs
constexpr std::uint8_t kSampleOffset = 0x5B;      // 8 µs
constexpr bool IsConfiguration(std::uint8_t command) {
    return (command & 0x81) == 0x01 && (command & 0x70) != 0;
}

}  // namespace platform::onewire::line_driver
