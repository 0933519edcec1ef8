#pragma once
// Memory map of the family-0x21 logger (DS1921 Thermochron): 512 bytes of general
// memory, the register page, the alarm event log, the histogram and the 2048-byte log.
// Addresses between these areas do not exist and read as 0xFF.
#include <array>
#include <cstdint>

namespace platform::onewire::models::family21 {

constexpr std::uint8_t kFamily = 0x21;
constexpr std::uint32_t kMemorySize = 0x1800;
using Memory = std::array<std::uint8_t, kMemorySize>;

constexpr std::uint16_t kRegisters = 0x200;
constexpr std::uint16_t kClock = 0x200;  // seconds, minutes, hours, weekday, day, month, year
constexpr int kClockBytes = 7;
constexpr std::uint16_t kWeekday = 0x203;
constexpr std::uint16_t kLowThreshold = 0x20B;
constexpr std::uint16_t kHighThreshold = 0x20C;
constexpr std::uint16_t kSampleRate = 0x20D;  // minutes; writing non-zero starts a mission
constexpr std::uint16_t kControl = 0x20E;
constexpr std::uint16_t kCurrentTemperature = 0x211;
constexpr std::uint16_t kStartDelay = 0x212;  // minutes, 16 bits
constexpr std::uint16_t kStatus = 0x214;
constexpr std::uint16_t kMissionStamp = 0x215;    // minutes, hours, day, month, year
constexpr std::uint16_t kMissionSamples = 0x21A;  // 24 bits
constexpr std::uint16_t kDeviceSamples = 0x21D;   // 24 bits
constexpr std::uint16_t kRegistersEnd = 0x220;
// The registers a mission locks against writes (clock, thresholds, rate, control, delay).
constexpr std::uint16_t kMissionLockedEnd = 0x214;

constexpr std::uint16_t kLowEvents = 0x220;   // 12 entries of 4 bytes
constexpr std::uint16_t kHighEvents = 0x250;  // 12 entries of 4 bytes
constexpr std::uint16_t kEventsEnd = 0x280;
constexpr int kEventEntries = 12;

constexpr std::uint16_t kHistogram = 0x800;  // 64 counters of 16 bits, low byte first
constexpr std::uint16_t kHistogramEnd = 0x880;
constexpr std::uint16_t kLog = 0x1000;
constexpr std::uint32_t kLogSize = 2048;

// Control register.
constexpr std::uint8_t kOscillatorOff = 0x80;
constexpr std::uint8_t kMemoryClearEnable = 0x40;
constexpr std::uint8_t kRollOver = 0x08;

// Status register.
constexpr std::uint8_t kMemoryCleared = 0x40;
constexpr std::uint8_t kMissionRunning = 0x20;
constexpr std::uint8_t kLowAlarmFlag = 0x04;
constexpr std::uint8_t kHighAlarmFlag = 0x02;

// Function commands.
constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpad = 0x55;
constexpr std::uint8_t kReadMemory = 0xF0;
constexpr std::uint8_t kReadMemoryCrc = 0xA5;
constexpr std::uint8_t kClearMemory = 0x3C;
constexpr std::uint8_t kConvertTemperature = 0x44;

}  // namespace platform::onewire::models::family21
