#pragma once
// The serial 1-Wire line-driver chip of adapter type 1, as its data sheet describes it,
// with an emulated 1-Wire line behind it. It takes the host's characters one at a time,
// at its UART's rate, and tells what it answers and how long the 1-Wire line was busy for
// it; how the characters reach it (a pseudo-terminal, a UART's connector) and when its
// answers arrive is the business of its adapter model.
//
// Command mode. 0PPPVVV1 with PPP ≠ 000 writes configuration parameter PPP and is
// answered with itself, bit 0 cleared; 0000PPP1 reads the parameter and is answered with
// 0000VVV0. 1FFBSSA1 is a communication command of function FF at speed SS:
//   00  one time slot writing B (1: a read slot); answered with bits 7..2 of the command
//       and the bit the line showed in bits 1 and 0 (modelled for an idle line: the
//       emulated line works in bytes)
//   01  the search accelerator on (B = 1) or off; no answer
//   10  a reset pulse; answered with 110VVVRR: the chip revision VVV = 011, and RR = 00
//       a shorted line, 01 a presence pulse, 10 an alarming presence pulse, 11 none
//   11  with SS = 11 a pulse: B = 1 the strong pull-up for the time of parameter 3, else
//       the programming pulse for the time of parameter 2 (value 7: until the next
//       character, which only ends it); answered with bits 7..2 of the command when it
//       ends. 0xE1 goes over to data mode; other bytes of this function do nothing.
// SS is the speed of the command and of the data mode after it: 10 overdrive, 00, 01
// (flexible: the configured slew rate and timings) and 11 standard speed. A (arming the
// strong pull-up after the slot) is not modelled.
// Data mode. Every byte is eight time slots, answered with what the line showed; with the
// search accelerator on, 16 bytes make one search pass of 64 positions: the host puts the
// branch to take at a disagreement into bit 2n + 1 for position n, and the answer carries
// in bit 2n whether the two bits read were the same (both 0: the devices disagreed; both
// 1: none answered) and in bit 2n + 1 the branch taken. 0xE3 followed by 0xE3 sends 0xE3; followed
// by any other byte it goes back to command mode and that byte is taken as a command.
// Parameters and their values at power-up: 1 pull-down slew rate (000, 15 V/µs), 2
// programming pulse duration (100, 512 µs), 3 strong pull-up duration (100, 524 ms), 4
// write-1 low time (000, 8 µs), 5 data sample offset (000, 3 µs), 6 (000), 7 the UART's
// rate (000 9600, 001 19200, 010 57600, 011 115200 baud; with bit 2 set the same rates
// with inverted levels, which no host understands). The answer to a new rate goes at the
// old one; then the chip switches.
// Power-up and a master reset (a break from the host) bring the chip to 9600 baud,
// command mode, standard speed, the accelerator off and the parameters at their power-up
// values; the first character it then receives serves it to measure the host's bit
// timing and is not carried out.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/adapter_fault.h"

namespace platform::onewire::adapter_models {

class LineDriverChip {
public:
    static constexpr int kPowerUpBaud = 9600;

    explicit LineDriverChip(std::shared_ptr<EmulatedLine> line);

    // What one character set off: the answer and the time the 1-Wire line was busy.
    struct Work {
        std::vector<std::uint8_t> answer;
        std::int64_t bus_us = 0;
    };
    // One character received at Baud(). The answer goes at the rate the chip had when it
    // took the character, even where it now runs at another. Faults that concern the chip:
    // Shorted (the line reads 0 and resets find it shorted) and FixedRate (a rate write is
    // neither answered nor carried out).
    Work Take(std::uint8_t c, AdapterFault fault = AdapterFault::None);

    // The UART's rate; 0 for inverted levels.
    int Baud() const { return baud_; }

    // A break from the host.
    void MasterReset();
    // Without power for longer than it can bridge: the 1-Wire line, without its pull-up,
    // is held low long enough to reset every device on it; back with power, the chip is in
    // its power-up state.
    void PowerLoss();

private:
    void Command(std::uint8_t command, AdapterFault fault, Work& work);
    void Configure(std::uint8_t command, AdapterFault fault, Work& work);
    void Pulse(std::uint8_t command, Work& work);
    void Data(std::uint8_t byte, AdapterFault fault, Work& work);
    void Accelerate(Work& work);

    const std::shared_ptr<EmulatedLine> line_;
    int baud_ = kPowerUpBaud;
    bool timed_ = false;  // the timing byte after power-up has been seen
    bool data_mode_ = false;
    bool escape_ = false;  // 0xE3 seen in data mode
    bool accelerator_ = false;
    BusSpeed speed_ = BusSpeed::Standard;
    std::array<std::uint8_t, 8> parameters_{};  // VVV by PPP
    int pulse_ = 0;                             // a pulse command waiting for its end, or 0
    std::vector<std::uint8_t> search_;          // accelerator bytes received so far
};

}  // namespace platform::onewire::adapter_models
