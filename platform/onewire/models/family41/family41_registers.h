#pragma once
// Memory map of the family-0x41 loggers (DS1922L, DS1922T, DS1923): 512 bytes of
// general memory, the register pages 16 and 17, the calibration pages 18 and 19 and
// 8 KB of log memory. Addresses between these areas do not exist and read as 0xFF.
#include <array>
#include <cstdint>

namespace platform::onewire::models::family41 {

constexpr std::uint8_t kFamily = 0x41;
constexpr std::uint32_t kMemorySize = 0x3000;
using Memory = std::array<std::uint8_t, kMemorySize>;

constexpr std::uint16_t kRegisters = 0x200;
constexpr std::uint16_t kClock = 0x200;  // seconds, minutes, hours, day, month, year
constexpr int kClockBytes = 6;
constexpr std::uint16_t kSampleRate = 0x206;  // 14 bits, low byte first
constexpr std::uint16_t kTemperatureLowThreshold = 0x208;
constexpr std::uint16_t kTemperatureHighThreshold = 0x209;
constexpr std::uint16_t kHumidityLowThreshold = 0x20A;
constexpr std::uint16_t kHumidityHighThreshold = 0x20B;
constexpr std::uint16_t kLatestTemperature = 0x20C;  // low byte first
constexpr std::uint16_t kLatestHumidity = 0x20E;     // low byte first
constexpr std::uint16_t kTemperatureAlarmEnable = 0x210;
constexpr std::uint16_t kHumidityAlarmEnable = 0x211;
constexpr std::uint16_t kRtcControl = 0x212;
constexpr std::uint16_t kMissionControl = 0x213;
constexpr std::uint16_t kAlarmStatus = 0x214;
constexpr std::uint16_t kGeneralStatus = 0x215;
constexpr std::uint16_t kStartDelay = 0x216;      // minutes, 24 bits
constexpr std::uint16_t kMissionStamp = 0x219;    // seconds ... year
constexpr std::uint16_t kMissionSamples = 0x220;  // 24 bits
constexpr std::uint16_t kDeviceSamples = 0x223;   // 24 bits
constexpr std::uint16_t kConfiguration = 0x226;
constexpr std::uint16_t kPasswordControl = 0x227;  // 0xAA turns password checks on
constexpr std::uint16_t kReadPassword = 0x228;
constexpr std::uint16_t kFullPassword = 0x230;
constexpr std::uint16_t kPasswordsEnd = 0x238;
constexpr std::uint16_t kCalibration = 0x240;  // pages 18 and 19
constexpr std::uint16_t kCalibrationEnd = 0x280;
constexpr std::uint16_t kLog = 0x1000;
constexpr std::uint16_t kSecondLog = 0x2000;  // the humidity log when both are kept

// Alarm enable registers.
constexpr std::uint8_t kLowAlarm = 0x01;
constexpr std::uint8_t kHighAlarm = 0x02;
// RTC control.
constexpr std::uint8_t kOscillatorOn = 0x01;
constexpr std::uint8_t kRateInSeconds = 0x02;
// Mission control.
constexpr std::uint8_t kLogTemperature = 0x01;
constexpr std::uint8_t kLogHumidity = 0x02;
constexpr std::uint8_t kTemperatureWide = 0x04;  // 16-bit samples, else 8-bit
constexpr std::uint8_t kHumidityWide = 0x08;
constexpr std::uint8_t kRollOver = 0x10;
// Alarm status.
constexpr std::uint8_t kTemperatureLowFlag = 0x01;
constexpr std::uint8_t kTemperatureHighFlag = 0x02;
constexpr std::uint8_t kHumidityLowFlag = 0x04;
constexpr std::uint8_t kHumidityHighFlag = 0x08;
// General status.
constexpr std::uint8_t kMissionRunning = 0x02;
constexpr std::uint8_t kMemoryCleared = 0x08;

constexpr std::uint8_t kPasswordsOn = 0xAA;
constexpr std::size_t kPasswordBytes = 8;

// Function commands.
constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpad = 0x99;
constexpr std::uint8_t kReadMemoryCrc = 0x69;
constexpr std::uint8_t kClearMemory = 0x96;
constexpr std::uint8_t kStartMission = 0xCC;
constexpr std::uint8_t kStopMission = 0x33;
constexpr std::uint8_t kForcedConversion = 0x55;

}  // namespace platform::onewire::models::family41
