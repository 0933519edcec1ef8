#pragma once
// The adapter-wide options of the Global Settings page: the ping-pong values on the
// enumerator key, and the GPIO and drive-current bits that the page keeps in the first
// port's DeviceControlReg0 and DeviceControlReg1 (the other bits of those values belong to
// the Advanced page and come from the cached bytes).
#include <cstdint>

namespace usbqsc {

inline constexpr std::uint32_t kGpioModeInput = 0;
inline constexpr std::uint32_t kGpioModeOutput = 1;

struct GlobalSettings {
    std::uint8_t ping_pong_low = 0;   // ClockStartReg
    std::uint8_t ping_pong_high = 0;  // ClockMultiReg
    std::uint8_t gpio_current = 0;    // index 0..3: 6, 8, 10, 12 mA
    std::uint8_t serial_current = 0;  // index 0..3
    std::int32_t gpio_enabled = 0;
    std::int32_t gpio_mode = 0;  // kGpioModeInput or kGpioModeOutput

    bool operator==(const GlobalSettings&) const = default;
};

// The values the utility writes when one is missing.
inline constexpr std::uint32_t kDefaultClockStartReg = 0;
inline constexpr std::uint32_t kDefaultClockMultiReg = 16;

// Decodes the control values into `settings`: GPIO enabled from bit 1 of DeviceControlReg0,
// the mode (bit 3) only when enabled (else it keeps its value), the currents from bits 0-1
// and 2-3 of DeviceControlReg1.
void DecodeGlobalControl(std::uint32_t control0, std::uint32_t control1,
                         GlobalSettings* settings);
// What the "&Default" button puts into the edited copy (the GPIO mode stays as it was).
void ApplyGlobalDefaults(GlobalSettings* settings);

// DeviceControlReg0: the cached byte with bits 1-3 rebuilt (0x02 enabled, 0x08 output).
std::uint32_t EncodeGlobalControl0(std::uint8_t cached, const GlobalSettings& settings);
// DeviceControlReg1: the cached byte's bits 4-7 with the two current indexes.
std::uint32_t EncodeGlobalControl1(std::uint8_t cached, const GlobalSettings& settings);

}  // namespace usbqsc
