#pragma once
// The per-port options of the Advanced Settings page and their registry encoding in the
// port's software key.
#include <array>
#include <cstdint>
#include <vector>

namespace usbqsc {

enum LineMode : std::uint8_t { kLineRs232 = 0, kLineRs485 = 1, kLineIrda = 2 };

inline constexpr std::uint8_t kRs485DtrHigh = 0x80;  // "DTR High = Rx"
inline constexpr std::uint8_t kRs485DtrLow = 0xC0;   // "DTR Low  = Rx"
inline constexpr std::uint32_t kThresholdEnable = 0x8000;
// A flag whose registry value could not be read.
inline constexpr std::int32_t kFlagUnread = -1;

struct AdvancedSettings {
    std::int32_t rts_inactive = 0;
    std::int32_t tx_shutdown = 0;
    std::int32_t remote_wakeup = 0;
    std::int32_t wake_cts = 0;
    std::int32_t wake_dcd = 0;
    std::int32_t wake_ring = 0;
    std::int32_t wake_dsr = 0;
    std::int32_t wake_rxd = 0;
    std::int32_t rx_disable = 0;
    std::uint8_t line_mode = kLineRs232;
    std::uint8_t rs485_value = 0;
    std::int32_t hw_flow_control = 0;  // kFlagUnread, 0 or 1
    std::int32_t high_baud = 0;        // kFlagUnread, 0 or 1
    std::uint8_t divisor_low = 0;
    std::uint8_t divisor_high = 0;
    std::uint8_t inter_char_gap = 0;
    std::uint8_t rx_sampling = 0;
    std::uint8_t threshold_low = 0;   // THR1 as last written
    std::uint8_t threshold_high = 0;  // THR2 as last written
    std::uint32_t threshold = 0;      // bits 0-8 the value, kThresholdEnable the enable
    std::uint8_t clock_select = 0;

    bool operator==(const AdvancedSettings&) const = default;
};

// The values of the port's software key that the page reads, in reading order, with the
// defaults written when one is missing.
struct AdvancedValue {
    const char* name;
    std::uint32_t fallback;
};
inline constexpr std::array<AdvancedValue, 13> kAdvancedValues = {{
    {"DeviceControlReg0", 1},
    {"DeviceControlReg1", 133},
    {"DeviceControlReg2", 36},
    {"DLL", 0},
    {"DLM", 0},
    {"RxSAMP", 7},
    {"CLK_SEL_REG", 0},
    {"ICG", 0},
    {"THR1", 0},
    {"THR2", 1},
    {"ControlReg", 0},
    {"IrDA", 0},
    {"RS485EN", 0},
}};
using AdvancedValues = std::array<std::uint32_t, kAdvancedValues.size()>;

// The stored copy from the values read (hardware flow control and high baud are read
// separately and left alone here).
void DecodeAdvanced(const AdvancedValues& values, AdvancedSettings* settings);
// What the "&Default" button puts into the edited copy.
void ApplyAdvancedDefaults(AdvancedSettings* settings);

// One value that Set writes.
struct AdvancedWrite {
    const char* name;
    std::uint32_t value;
};
// The values Set writes, in writing order, from the edited copy and the cached control
// bytes. A flag held as kFlagUnread is not written: the value stays missing, which the
// driver takes as off, as the page shows it.
std::vector<AdvancedWrite> EncodeAdvanced(const std::array<std::uint8_t, 3>& cache,
                                          const AdvancedSettings& settings);

}  // namespace usbqsc
