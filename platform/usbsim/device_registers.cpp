/*
 * Keeps the 256 device registers in a flat array and derives from them what a UART's line needs:
 * the addresses of its clock and control registers, its rate at divisor 1 and whether reception is
 * off. The constructor sets the port count register, and Write never changes it afterwards.
 */
#include "platform/usbsim/device_registers.h"

namespace platform::usbsim {

namespace {
// The rate at divisor 1 for each value of a port clock field (bits 4..6).
constexpr std::array<std::uint32_t, 8> kClockFieldHz = {115200, 230400, 403200,  460800,
                                                        806400, 921600, 1500000, 3000000};
constexpr std::uint32_t kSixMegabitHz = 6000000;
constexpr std::uint8_t kSixMegabitSelect = 2;
}  // namespace

DeviceRegisters::DeviceRegisters(ChipVariant variant) {
    regs_[chip::kPortCountRegister] = variant == ChipVariant::FourPort ? 0x01 : 0x00;
}

void DeviceRegisters::Write(std::uint8_t reg, std::uint8_t value) {
    if (reg != chip::kPortCountRegister) regs_[reg] = value;
}

std::uint8_t DeviceRegisters::PortClockRegister(int uart) {
    // UART 2 maps to 8, UART 3 to 10 and UART 4 to 12.
    return static_cast<std::uint8_t>(uart == 1 ? 0 : 2 * uart + 4);
}

std::uint8_t DeviceRegisters::PortControlRegister(int uart) {
    // UART 2 maps to 9, UART 3 to 11 and UART 4 to 13.
    return static_cast<std::uint8_t>(uart == 1 ? 1 : 2 * uart + 5);
}

std::uint32_t DeviceRegisters::BaseClockHz(int uart, int position) const {
    // Position 3 reads 0x14 and, being odd, takes bits 0..2. Position 2 reads 0x13 and takes bits
    // 3..5.
    const std::uint8_t select = regs_[position <= 2 ? 0x13 : 0x14];
    const int field = (position % 2 == 1) ? (select & 0x07) : ((select >> 3) & 0x07);
    if (field == kSixMegabitSelect) return kSixMegabitHz;
    // Otherwise the port's own clock field picks the rate; for example, field 3 gives 460800.
    return kClockFieldHz[(regs_[PortClockRegister(uart)] >> 4) & 0x07];
}

bool DeviceRegisters::ReceiveDisabled(int uart) const {
    return (regs_[PortControlRegister(uart)] & 0x20) != 0;
}

}  // namespace platform::usbsim
