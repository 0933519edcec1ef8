/*
 * Builds setup packets for the vendor register requests, and provides a gtest fixture that owns a
 * BridgeChip on a manual VirtualClock, so time moves only when a test calls clock_.Advance. The
 * helpers wrap Control, BulkOut, BulkIn and InterruptIn and check the status a successful path
 * gives. The constructor sends SET_CONFIGURATION, because data endpoints need it before they
 * answer.
 */
#pragma once
// A configured bridge chip on a manual virtual clock, with the vendor requests spelled out
// as the driver sends them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim::testing {

inline SetupPacket UartWriteRequest(int uart, int reg, std::uint8_t value) {
    // wValue packs the UART number in the high byte and the value in the low byte, and wIndex
    // carries the register. The zero wLength means no data stage. For example, UartWriteRequest(3,
    // 7, 0xC0) gives value 0x03C0 and index 7.
    return {0x40, chip::kVendorWriteRequest, static_cast<std::uint16_t>(uart << 8 | value),
            static_cast<std::uint16_t>(reg), 0};
}
inline SetupPacket UartReadRequest(int uart, int reg) {
    // The request type 0xC0 marks a vendor, device-to-host request with a one-byte data stage.
    return {0xC0, chip::kVendorReadRequest, static_cast<std::uint16_t>(uart << 8),
            static_cast<std::uint16_t>(reg), 1};
}
inline SetupPacket DeviceWriteRequest(int reg, std::uint8_t value) {
    // UART number 0 addresses the device registers rather than a port.
    return UartWriteRequest(0, reg, value);
}
inline SetupPacket DeviceReadRequest(int reg) {
    return UartReadRequest(0, reg);
}

class ChipTest : public ::testing::Test {
protected:
    explicit ChipTest(ChipVariant variant = ChipVariant::FourPort) : chip_(clock_, variant) {
        EXPECT_EQ(chip_.Control({0x00, 9, 1, 0, 0}).status, UsbStatus::Ok);  // SET_CONFIGURATION
    }

    void WriteUart(int uart, int reg, std::uint8_t value) {
        ASSERT_EQ(chip_.Control(UartWriteRequest(uart, reg, value)).status, UsbStatus::Ok);
    }
    std::uint8_t ReadUart(int uart, int reg) {
        const TransferResult result = chip_.Control(UartReadRequest(uart, reg));
        EXPECT_EQ(result.status, UsbStatus::Ok);
        // 0xEE marks a reply of the wrong size; the EXPECT above has already recorded the failure.
        return result.data.size() == 1 ? result.data[0] : 0xEE;
    }
    void WriteDevice(int reg, std::uint8_t value) {
        ASSERT_EQ(chip_.Control(DeviceWriteRequest(reg, value)).status, UsbStatus::Ok);
    }
    // Divisor latch and line control as a 16550 is programmed.
    void ProgramLine(int uart, std::uint16_t divisor, std::uint8_t lcr) {
        // Bit 7 of LCR opens the divisor latch at registers 0 and 1. Writing lcr last closes it
        // again, unless lcr itself carries bit 7.
        WriteUart(uart, 3, 0x80);
        WriteUart(uart, 0, static_cast<std::uint8_t>(divisor & 0xFF));
        WriteUart(uart, 1, static_cast<std::uint8_t>(divisor >> 8));
        WriteUart(uart, 3, lcr);
    }
    void Send(int uart, const std::vector<std::uint8_t>& bytes) {
        // A failing ASSERT in a void helper returns only from the helper, and the calling test
        // goes on.
        const TransferResult result = chip_.BulkOut(chip::BulkOutEndpoint(uart), bytes);
        ASSERT_EQ(result.status, UsbStatus::Ok);
        ASSERT_EQ(result.length, bytes.size());
    }
    // Everything received so far (empty on Nak).
    std::vector<std::uint8_t> Receive(int uart) {
        return chip_.BulkIn(chip::BulkInEndpoint(uart), 4096).data;
    }
    std::vector<std::uint8_t> StatusPacket() {
        return chip_.InterruptIn(chip::kStatusEndpoint, 8).data;
    }

    // This is declared before chip_ so it is constructed first, because chip_'s initializer takes
    // it.
    VirtualClock clock_{VirtualClock::Mode::Manual};
    BridgeChip chip_;
};

}  // namespace platform::usbsim::testing
