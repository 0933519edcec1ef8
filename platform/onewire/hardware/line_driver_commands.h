#pragma once
// The serial 1-Wire line-driver adapter (adapter type 1): a chip behind a UART that works
// in two modes. In command mode every byte is a command; in data mode every byte is sent
// on the 1-Wire line (eight time slots) and answered with what the line showed, except
// 0xE3, which returns to command mode (0xE3 twice sends 0xE3). A break on the serial line
// or power-up resets the chip: 9600 baud, command mode, standard speed, and the first
// character it then receives only serves it to measure the host's bit timing and is not
// carried out.
//
// What the chip answers is read here, in one place, so that it can be held against the
// chip's documented answers.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/onewire/hardware/line_master.h"

namespace platform::onewire::line_driver {

constexpr int kBaud = 9600;

// Mode switches (no answer).
constexpr std::uint8_t kDataMode = 0xE1;     // in command mode
constexpr std::uint8_t kCommandMode = 0xE3;  // in data mode; ignored in command mode

// The 1-Wire speed sits in bits 3-2 of the communication commands (reset, single time
// slot, search accelerator); data mode runs at the speed of the latest of them. The
// accelerator commands set it without touching the line. 01 (flexible) and 11 are
// standard speed with other timing.
constexpr std::uint8_t kSpeedStandard = 0x00;
constexpr std::uint8_t kSpeedOverdrive = 0x08;

// Reset pulse (standard speed as written; with the speed bits at that speed); answered
// with 110VVVRR: VVV the chip revision, RR the line's answer.
constexpr std::uint8_t kReset = 0xC1;
// What the line answered a reset with; nothing for an answer that is none to a reset
// (10, an alarming presence, counts as a presence).
constexpr std::optional<LineReset> ResetResult(std::uint8_t answer) {
    if ((answer & 0xE0) != 0xC0) return std::nullopt;
    switch (answer & 0x03) {
        case 0x00:
            return LineReset::Shorted;
        case 0x03:
            return LineReset::NoPresence;
        default:
            return LineReset::Presence;
    }
}

// One time slot writing 1 (and reading the line); answered with bits 7-2 of the command
// and the bit read in bits 1 and 0.
constexpr std::uint8_t kBitOne = 0x91;
constexpr bool IsBitAnswer(std::uint8_t command, std::uint8_t answer) {
    return (answer & 0xFC) == (command & 0xFC);
}

// Search accelerator (no answer; standard speed as written). While it is on, data mode
// takes the 64 positions of a search as 16 bytes (line_driver_search.h).
constexpr std::uint8_t kAcceleratorOn = 0xB1;
constexpr std::uint8_t kAcceleratorOff = 0xA1;

// Configuration writes 0PPPVVV1, answered with the same byte with bit 0 cleared: line
// timing suited to long lines of several loggers.
constexpr std::uint8_t kPulldownSlewRate = 0x17;  // 1.37 V/µs
constexpr std::uint8_t kWriteOneLowTime = 0x45;   // 10 µs
constexpr std::uint8_t kSampleOffset = 0x5B;      // 8 µs
constexpr std::uint8_t WriteAnswer(std::uint8_t write) {
    return static_cast<std::uint8_t>(write & 0xFE);
}
// Configuration reads 0000PPP1 of parameter 0PPP0000, answered with 0000VVV0: the value
// alone.
constexpr std::uint8_t ReadOf(std::uint8_t parameter) {
    return static_cast<std::uint8_t>(parameter >> 3 | 0x01);
}
constexpr std::uint8_t ReadAnswer(std::uint8_t value) {
    return static_cast<std::uint8_t>(value << 1);
}

// Parameter 7, the UART's rate. The chip answers a new rate at the old one and then
// switches; what comes at the old rate after that is framing errors to it.
constexpr std::uint8_t kRateParameter = 0x70;
struct Rate {
    int baud;
    std::uint8_t value;  // VVV
};
constexpr std::array<Rate, 4> kRates{{{9600, 0}, {19200, 1}, {57600, 2}, {115200, 3}}};
constexpr std::uint8_t RateWrite(const Rate& rate) {
    return static_cast<std::uint8_t>(kRateParameter | rate.value << 1 | 0x01);
}

}  // namespace platform::onewire::line_driver
