/*
 * Converts between raw register values and AdvancedSettings. DecodeAdvanced picks single bits and
 * low bytes out of the values, positioned by Index. ApplyAdvancedDefaults overwrites every field
 * with fixed defaults. EncodeAdvanced builds the ordered name and value writes, merging the edited
 * bits into the cached DeviceControlReg bytes. Bits the settings do not own therefore keep their
 * last-read values.
 */
#include "usbqsc/rules/advanced_settings.h"

namespace usbqsc {

namespace {

std::uint8_t Low(std::uint32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::int32_t Bit(std::uint32_t value, unsigned bit) { return (value >> bit) & 1u; }

// These are the positions in AdvancedValues that DecodeAdvanced reads.
enum Index { kDcr0, kDcr1, kDcr2, kDll, kDlm, kRxSamp, kClkSel, kIcg, kThr1, kThr2, kControl,
             kIrda, kRs485 };

}  // namespace

void DecodeAdvanced(const AdvancedValues& v, AdvancedSettings* s) {
    s->tx_shutdown = Bit(v[kDcr0], 0);
    s->rts_inactive = Bit(v[kDcr0], 4);
    // The bit is inverted: bit 4 set means remote wakeup off, matching the 0x10 that
    // EncodeAdvanced writes when remote_wakeup is 0.
    s->remote_wakeup = Bit(v[kDcr1], 4) ^ 1;
    s->wake_cts = Bit(v[kDcr2], 0);
    s->wake_dcd = Bit(v[kDcr2], 1);
    s->wake_ring = Bit(v[kDcr2], 2);
    s->wake_dsr = Bit(v[kDcr2], 3);
    s->wake_rxd = Bit(v[kDcr2], 4);
    s->rx_disable = Bit(v[kControl], 5);
    s->divisor_low = Low(v[kDll]);
    s->divisor_high = Low(v[kDlm]);
    s->inter_char_gap = Low(v[kIcg]);
    s->rx_sampling = Low(v[kRxSamp]);
    s->clock_select = Low(v[kClkSel]);
    s->threshold_low = Low(v[kThr1]);
    s->threshold_high = Low(v[kThr2]);
    // Only bits 0 and 7 of THR2 enter the threshold: high 0x01 and low 0x20 give 0x120, or 288.
    s->threshold = static_cast<std::uint32_t>((s->threshold_high & 0x81) << 8) | s->threshold_low;
    s->rs485_value = Low(v[kRs485]);
    // RS485 wins when both RS485 and IrDA are nonzero.
    s->line_mode = v[kRs485] != 0 ? kLineRs485 : v[kIrda] != 0 ? kLineIrda : kLineRs232;
}

void ApplyAdvancedDefaults(AdvancedSettings* s) {
    s->tx_shutdown = 1;
    s->rts_inactive = 0;
    s->remote_wakeup = 1;
    s->wake_ring = 1;
    s->wake_cts = s->wake_dcd = s->wake_dsr = s->wake_rxd = 0;
    s->rx_disable = 0;
    s->line_mode = kLineRs232;
    s->rs485_value = 0;
    s->divisor_low = s->divisor_high = 0;
    s->inter_char_gap = 0;
    s->rx_sampling = 7;
    s->clock_select = 0;
    s->threshold_low = 0;
    s->threshold_high = 1;
    // 256 agrees with threshold_high 1 and threshold_low 0.
    s->threshold = 256;
    s->hw_flow_control = 0;
    s->high_baud = 0;
}

std::vector<AdvancedWrite> EncodeAdvanced(const std::array<std::uint8_t, 3>& cache,
                                          const AdvancedSettings& s) {
    // The 0xEE mask clears bits 0 and 4 before they are set from the settings. Cache 0x85 with
    // tx_shutdown 1 and rts_inactive 0 gives 0x84 | 0x01 = 0x85.
    const std::uint32_t control0 =
        (cache[0] & 0xEEu) | (s.tx_shutdown != 0 ? 0x01u : 0u) | (s.rts_inactive != 0 ? 0x10u : 0u);
    const std::uint32_t control1 = (cache[1] & 0xEFu) | (s.remote_wakeup == 0 ? 0x10u : 0u);
    // Bits 5 to 7 come from the cache. With remote wakeup on, bit 5 is set and bits 0 to 4 carry
    // the wake sources. Cache 36 (0x24) with CTS and RING gives 0x20 | 0x01 | 0x04 = 0x25.
    std::uint32_t control2 = cache[2] & 0xE0u;
    if (s.remote_wakeup != 0) {
        control2 |= 0x20u | (s.wake_cts != 0 ? 0x01u : 0u) | (s.wake_dcd != 0 ? 0x02u : 0u) |
                    (s.wake_ring != 0 ? 0x04u : 0u) | (s.wake_dsr != 0 ? 0x08u : 0u) |
                    (s.wake_rxd != 0 ? 0x10u : 0u);
    }
    std::vector<AdvancedWrite> writes = {
        {"DeviceControlReg0", control0},
        {"DeviceControlReg1", control1},
        {"DeviceControlReg2", control2},
        {"DLL", s.divisor_low},
        {"DLM", s.divisor_high},
        {"ICG", s.inter_char_gap},
        {"THR1", s.threshold & 0xFFu},
        {"THR2", (s.threshold >> 8) & 0xFFu},
        {"RxSAMP", s.rx_sampling},
        {"CLK_SEL_REG", s.clock_select},
        {"IrDA", s.line_mode == kLineIrda ? 1u : 0u},
        {"RS485EN", s.line_mode == kLineRs485 ? std::uint32_t{s.rs485_value} : 0u},
    };
    // A flag still at kFlagUnread is left out of the writes.
    if (s.hw_flow_control != kFlagUnread) {
        writes.push_back({"RegEnableHwFlowControl", static_cast<std::uint32_t>(s.hw_flow_control)});
    }
    if (s.high_baud != kFlagUnread) {
        writes.push_back({"MaskBaudsLowToHigh", static_cast<std::uint32_t>(s.high_baud)});
    }
    // ControlReg is written last; rx_disable maps to its bit 5.
    writes.push_back({"ControlReg", s.rx_disable != 0 ? 0x20u : 0u});
    return writes;
}

}  // namespace usbqsc
