#pragma once
// The 1-Wire USB bridge chip (adapter type 6): vendor requests start its commands, bulk
// pipe 2 carries bytes to the line, bulk pipe 3 bytes from it, and interrupt pipe 1
// reports its state: a 16-byte status block followed by the result codes of commands
// that went wrong.
#include <cstdint>

namespace platform::onewire::usb_bridge {

constexpr std::uint16_t kVendorId = 0x04FA;
constexpr std::uint16_t kProductId = 0x2490;
constexpr int kInterface = 0;
constexpr int kAltSetting = 3;  // the largest packets, the fastest status polling
constexpr std::uint8_t kStatusEndpoint = 0x81;
constexpr std::uint8_t kBulkOutEndpoint = 0x02;
constexpr std::uint8_t kBulkInEndpoint = 0x83;
constexpr std::size_t kFifoSize = 128;  // bytes the chip holds in each direction

// Vendor requests.
constexpr std::uint8_t kControlRequest = 0x00;
constexpr std::uint8_t kCommRequest = 0x01;
constexpr std::uint8_t kModeRequest = 0x02;

// Control request values.
constexpr std::uint16_t kResetDevice = 0x0000;

// Mode request values (the index carries the setting).
constexpr std::uint16_t kModePulseEnable = 0x0000;
constexpr std::uint16_t kModeSpeed = 0x0002;  // the 1-Wire speed (below)
constexpr std::uint16_t kModePulldownSlewRate = 0x0004;
constexpr std::uint16_t kModeWriteOneLowTime = 0x0006;
constexpr std::uint16_t kModeSampleOffset = 0x0007;

// 1-Wire speeds (mode kModeSpeed, and the index of a reset, which also sets it).
constexpr std::uint16_t kSpeedStandard = 0;
constexpr std::uint16_t kSpeedFlexible = 1;  // standard speed with other timing
constexpr std::uint16_t kSpeedOverdrive = 2;

// Communication commands (the value, told apart by kCommandMask) and their flags.
constexpr std::uint16_t kCommandMask = 0x00F0;
constexpr std::uint16_t kCommReset = 0x0042;   // index: speed
constexpr std::uint16_t kCommBlock = 0x0074;   // index: byte count (≤ the FIFO)
constexpr std::uint16_t kCommSearch = 0x00F4;  // index: (devices << 8) | ROM command
constexpr std::uint16_t kFlagImmediate = 0x0001;
constexpr std::uint16_t kFlagReturnDiscrepancies = 0x0002;  // search: ROM + disagreements
constexpr std::uint16_t kFlagStopOnError = 0x0008;
constexpr std::uint16_t kFlagResetFirst = 0x0100;
constexpr std::uint16_t kFlagFlushOnError = 0x0800;

// Status block.
constexpr std::size_t kStatusSize = 16;
constexpr std::size_t kStatusFlags = 8;
constexpr std::uint8_t kStatusIdle = 0x20;
constexpr std::size_t kCommandsPending = 11;
constexpr std::size_t kReceiveBytes = 13;  // bytes waiting on bulk pipe 3

// Result codes after the status block.
constexpr std::uint8_t kResultDeviceDetect = 0xA5;  // a device arrived on the line
constexpr std::uint8_t kResultNoPresence = 0x01;
constexpr std::uint8_t kResultShorted = 0x02;

}  // namespace platform::onewire::usb_bridge
