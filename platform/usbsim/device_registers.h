#pragma once
// The chip's device registers (8-bit, addressed 0x00..0xFF). Most are only stored; those
// that shape a UART's line are read out here:
//   7            the port count (bit 0 set: four ports); read-only
//   port clock   0 for UART 1, 2n + 4 for UART n: bits 4..6 the clock field (115200 to
//                3000000 bit/s at divisor 1); writing bit 2 / bit 3 set empties the receive /
//                transmit buffer; the reset bit 7 is only stored (the UART keeps its
//                registers, so a loopback bit set by a test outlives a reopening)
//   port control 1 for UART 1, 2n + 5 for UART n: bit 0x20 set drops received characters
//   clock select 0x13 for the first two ports, 0x14 for the others, bits 0..2 for the odd
//                port and 3..5 for the even one: the value 2 switches the port to 6 Mbit/s
#include <array>
#include <cstdint>

#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim {

class DeviceRegisters {
public:
    explicit DeviceRegisters(ChipVariant variant);

    std::uint8_t Read(std::uint8_t reg) const { return regs_[reg]; }
    // Register 7 is read-only.
    void Write(std::uint8_t reg, std::uint8_t value);

    static std::uint8_t PortClockRegister(int uart);
    static std::uint8_t PortControlRegister(int uart);
    // The UART's rate at divisor 1. `position` is the port's place on the chip, 1-based
    // (the UART number on the four-port chip; 1 and 2 for UARTs 1 and 3 on the other).
    std::uint32_t BaseClockHz(int uart, int position) const;
    bool ReceiveDisabled(int uart) const;

private:
    std::array<std::uint8_t, 256> regs_{};
};

}  // namespace platform::usbsim
