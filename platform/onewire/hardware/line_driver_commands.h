#pragma once
// The serial 1-Wire line-driver adapter (adapter type 1): a chip behind a UART that works
// in two modes. In command mode every byte is a command; in data mode every byte is sent
// on the 1-Wire line (eight time slots) and answered with what the line showed, except
// 0xE3, which returns to command mode (0xE3 twice sends 0xE3). A break on the serial line
// or power-up resets the chip: 9600 baud, command mode, standard speed, and its first
// reset command only serves it to measure the host's bit timing and is not answered.
#include <array>
#include <cstdint>

namespace platform::onewire::line_driver {

constexpr int kBaud = 9600;

// Mode switches (no answer).
constexpr std::uint8_t kDataMode = 0xE1;     // in command mode
constexpr std::uint8_t kCommandMode = 0xE3;  // in data mode; ignored in command mode

// The 1-Wire speed sits in bits 3-2 of the communication commands (reset, single time
// slot, search accelerator); data mode runs at the speed of the latest of them. The
// accelerator commands set it without touching the line. 01 (flexible) and 11 are
// standard speed with other timing.
constexpr std::uint8_t kSpeedMask = 0x0C;
constexpr std::uint8_t kSpeedStandard = 0x00;
constexpr std::uint8_t kSpeedOverdrive = 0x08;

// Reset pulse (standard speed as written; with the speed bits at that speed); answered
// with 110V VVRR: RR is the line's answer (10, an alarming presence, counts as a
// presence).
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

// Search accelerator (no answer; standard speed as written). While it is on, data mode takes the 64 positions of a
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
// Configuration reads 0000PPP1 (PPP ≠ 0), answered with 0PPPVVV0.
constexpr bool IsConfigurationRead(std::uint8_t command) {
    return (command & 0xF1) == 0x01 && (command & 0x0E) != 0;
}

// Parameter 7, the UART's rate. The chip answers a new rate at the old one and then
// switches; what comes at the old rate after that is framing errors to it.
constexpr std::uint8_t kRateParameter = 0x70;
constexpr std::uint8_t kReadRate = 0x0F;
struct Rate {
    int baud;
    std::uint8_t value;  // VVV
};
constexpr std::array<Rate, 4> kRates{{{9600, 0}, {19200, 1}, {57600, 2}, {115200, 3}}};
constexpr std::uint8_t RateWrite(const Rate& rate) {
    return static_cast<std::uint8_t>(kRateParameter | rate.value << 1 | 0x01);
}

}  // namespace platform::onewire::line_driver
