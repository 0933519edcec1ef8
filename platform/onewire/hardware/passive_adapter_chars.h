#pragma once
// The passive serial adapter (adapter type 5): the UART's transmit and receive lines are
// wired to the 1-Wire line, so every character the host sends comes back as the line
// showed it. At 9600 baud the character 0xF0 holds the line low long enough for a reset,
// and a device's presence pulse pulls some of its upper bits low. At 115200 baud one
// character is one time slot: 0x00 writes a 0; 0xFF writes a 1 or reads, and comes back
// as 0xFF only when no device held the line low.
#include <cstdint>

namespace platform::onewire::passive_adapter {

constexpr int kResetBaud = 9600;
constexpr int kSlotBaud = 115200;

constexpr std::uint8_t kResetPulse = 0xF0;
constexpr std::uint8_t kSlotZero = 0x00;
constexpr std::uint8_t kSlotOne = 0xFF;

}  // namespace platform::onewire::passive_adapter
