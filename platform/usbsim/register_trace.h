#pragma once
// The record of every register access the bridge chip served through vendor requests, in
// order. Tests compare it with designed register sequences.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace platform::usbsim {

struct RegisterAccess {
    enum class Op : std::uint8_t { Read, Write };

    Op op = Op::Read;
    int uart = 0;              // UART number 1..4; 0 = a device register
    std::uint16_t reg = 0;     // UART register 0..7 or device register number
    std::uint8_t value = 0;    // the value written, or the value the read returned
    std::int64_t tick_ms = 0;  // the chip's clock at the access; not compared by ==

    bool operator==(const RegisterAccess& other) const {
        return op == other.op && uart == other.uart && reg == other.reg && value == other.value;
    }
};

// Builders for designed sequences.
inline RegisterAccess UartWrite(int uart, std::uint16_t reg, std::uint8_t value) {
    return {RegisterAccess::Op::Write, uart, reg, value};
}
inline RegisterAccess UartRead(int uart, std::uint16_t reg, std::uint8_t value) {
    return {RegisterAccess::Op::Read, uart, reg, value};
}
inline RegisterAccess DeviceWrite(std::uint16_t reg, std::uint8_t value) {
    return {RegisterAccess::Op::Write, 0, reg, value};
}
inline RegisterAccess DeviceRead(std::uint16_t reg, std::uint8_t value) {
    return {RegisterAccess::Op::Read, 0, reg, value};
}

// "W U1[3]=83" for a UART register, "R D[07]=01" for a device register (hex values).
std::string ToString(const RegisterAccess& access);
// One access per line.
std::string ToString(const std::vector<RegisterAccess>& trace);
std::ostream& operator<<(std::ostream& out, const RegisterAccess& access);

}  // namespace platform::usbsim
