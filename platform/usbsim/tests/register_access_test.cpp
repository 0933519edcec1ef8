// Register access through the vendor requests: the 16550 register file, the device
// registers, and the trace the chip keeps of both.
#include <gtest/gtest.h>

#include "platform/usbsim/tests/chip_fixture.h"

namespace platform::usbsim::testing {
namespace {

using RegisterAccessTest = ChipTest;

TEST_F(RegisterAccessTest, ProgrammingSequenceShowsInTheTrace) {
    // Reset the port clock, read the divisor as the driver does at open, then set 19200 8E1.
    WriteDevice(8, 0x80);
    WriteDevice(8, 0x00);
    const std::uint8_t lcr = ReadUart(2, 3);
    WriteUart(2, 3, lcr | 0x80);
    const std::uint8_t dlm = ReadUart(2, 1);
    const std::uint8_t dll = ReadUart(2, 0);
    WriteUart(2, 3, lcr);
    ProgramLine(2, 6, 0x1B);
    const std::uint8_t mode = chip_.Control(DeviceReadRequest(1)).data.at(0);
    WriteDevice(1, mode | 0x08);

    const std::vector<RegisterAccess> expected = {
        DeviceWrite(8, 0x80),  DeviceWrite(8, 0x00),  UartRead(2, 3, 0x00),  UartWrite(2, 3, 0x80),
        UartRead(2, 1, 0x00),  UartRead(2, 0, 0x0C),  UartWrite(2, 3, 0x00), UartWrite(2, 3, 0x80),
        UartWrite(2, 0, 0x06), UartWrite(2, 1, 0x00), UartWrite(2, 3, 0x1B), DeviceRead(1, 0x00),
        DeviceWrite(1, 0x08)};
    EXPECT_EQ(ToString(chip_.Trace()), ToString(expected));
    EXPECT_EQ(dlm << 8 | dll, 12) << "reset divisor: 9600 bit/s";

    const UartSnapshot uart = chip_.PeekUart(2);
    EXPECT_EQ(uart.baud, 19200u);
    EXPECT_EQ(uart.data_bits, 8);
    EXPECT_TRUE(uart.parity);
    EXPECT_EQ(chip_.PeekDeviceRegister(1), 0x08);
}

TEST_F(RegisterAccessTest, RegistersBehaveAsA16550) {
    WriteUart(1, 7, 0x5A);
    EXPECT_EQ(ReadUart(1, 7), 0x5A) << "scratch";
    WriteUart(1, 1, 0xFF);
    EXPECT_EQ(ReadUart(1, 1), 0x0F) << "IER keeps its four bits";
    WriteUart(1, 4, 0x0B);
    EXPECT_EQ(ReadUart(1, 4), 0x0B);
    WriteUart(1, 2, 0xC1);
    EXPECT_EQ(ReadUart(1, 2) & 0xC0, 0xC0) << "FIFOs enabled show in IIR";
    EXPECT_EQ(ReadUart(1, 5), 0x60) << "idle: transmitter empty, nothing received";
    WriteUart(1, 5, 0xFF);
    EXPECT_EQ(ReadUart(1, 5), 0x60) << "LSR is read-only";
    WriteDevice(7, 0x00);
    EXPECT_EQ(chip_.PeekDeviceRegister(7), 0x01) << "the port count cannot be written";
}

TEST_F(RegisterAccessTest, MalformedRequestsStallAndLeaveNoTrace) {
    const SetupPacket requests[] = {
        {0xC0, chip::kVendorWriteRequest, 0x0100, 3, 0},  // write code with an IN request
        {0x40, chip::kVendorReadRequest, 0x0100, 3, 1},   // read code with an OUT request
        {0xC0, chip::kVendorReadRequest, 0x0100, 3, 0},   // read without a data stage
        {0x40, chip::kVendorWriteRequest, 0x0100, 3, 1},  // write with a data stage
        {0x40, 0x0F, 0x0100, 3, 0},                       // unknown request
        UartWriteRequest(1, 8, 0),                        // no UART register 8
        UartReadRequest(5, 0),                            // no UART 5
        {0xC0, chip::kVendorReadRequest, 0, 0x100, 1},    // device register out of range
        {0x21, 0x20, 0, 0, 7},                            // class request
    };
    for (const SetupPacket& request : requests) {
        EXPECT_EQ(chip_.Control(request).status, UsbStatus::Stall)
            << int{request.request_type} << "/" << int{request.request} << " " << request.value
            << " " << request.index;
    }
    EXPECT_TRUE(chip_.Trace().empty());
}

TEST(SetupPacketTest, WireBytesRoundTrip) {
    const SetupPacket setup = UartWriteRequest(3, 7, 0xC0);
    const std::array<std::uint8_t, 8> bytes = {0x40, 0x0E, 0xC0, 0x03, 0x07, 0x00, 0x00, 0x00};
    EXPECT_EQ(setup.ToBytes(), bytes);
    EXPECT_EQ(SetupPacket::FromBytes(bytes), setup);
}

}  // namespace
}  // namespace platform::usbsim::testing
