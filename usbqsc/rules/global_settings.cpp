/*
 * Converts between the Global page's settings and the two control values. Decoding fills the GPIO
 * and current fields from the values read. Encoding merges them back into the cached bytes, so the
 * bits the Advanced page owns are written back as they were.
 */
#include "usbqsc/rules/global_settings.h"

namespace usbqsc {

void DecodeGlobalControl(std::uint32_t control0, std::uint32_t control1,
                         GlobalSettings* settings) {
    settings->gpio_enabled = (control0 & 0x02) != 0 ? 1 : 0;
    // The mode is decoded only when GPIO is enabled, so a disabled port keeps whatever mode the
    // settings already held.
    if (settings->gpio_enabled != 0) {
        settings->gpio_mode = (control0 & 0x08) != 0 ? kGpioModeOutput : kGpioModeInput;
    }
    settings->gpio_current = static_cast<std::uint8_t>(control1 & 0x03);
    settings->serial_current = static_cast<std::uint8_t>((control1 >> 2) & 0x03);
}

void ApplyGlobalDefaults(GlobalSettings* settings) {
    settings->gpio_enabled = 0;
    settings->ping_pong_low = kDefaultClockStartReg;
    settings->ping_pong_high = kDefaultClockMultiReg;
    settings->gpio_current = 1;
    settings->serial_current = 1;
}

std::uint32_t EncodeGlobalControl0(std::uint8_t cached, const GlobalSettings& settings) {
    // 0xF1 keeps bit 0 and bits 4-7 and clears bits 1-3, so bit 2 is always written as 0; for
    // example, cached 0xFF with GPIO enabled as output gives 0xF1 | 0x02 | 0x08 = 0xFB.
    std::uint32_t value = cached & 0xF1;
    if (settings.gpio_enabled != 0) {
        value |= 0x02;
        if (settings.gpio_mode == static_cast<std::int32_t>(kGpioModeOutput)) value |= 0x08;
    }
    return value;
}

std::uint32_t EncodeGlobalControl1(std::uint8_t cached, const GlobalSettings& settings) {
    // For example, cached 0x37 with GPIO current 2 and serial current 1 gives 0x30 | 0x02 | 0x04 =
    // 0x36.
    return (cached & 0xF0u) | (settings.gpio_current & 0x03u) |
           static_cast<std::uint32_t>((settings.serial_current & 0x03u) << 2);
}

}  // namespace usbqsc
