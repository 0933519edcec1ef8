// The bit encodings of the pages' values in the registry, and the list index rules.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "usbqsc/rules/advanced_settings.h"
#include "usbqsc/rules/configuration_values.h"
#include "usbqsc/rules/global_settings.h"

namespace usbqsc {
namespace {

// Traced from the cases, bit 1 of control0 enables GPIO, and bits 2-3 reading 10 give OUTPUT while
// 00 and 01 give INPUT. Control1 bits 0-1 give gpio_current and bits 2-3 serial_current, so 0x85
// gives 1 and 1, and 0x8F gives 3 and 3.
TEST(GlobalSettingsTest, DecodesGpioAndCurrentsFromTheControlValues) {
    struct Case {
        std::uint32_t control0, control1;
        std::int32_t enabled, mode;  // mode starts as 7: kept when GPIO is off
        std::uint8_t gpio_current, serial_current;
    };
    const Case cases[] = {
        {0x0B, 0x85, 1, kGpioModeOutput, 1, 1},  // bits 0, 1, 3
        {0x03, 0x83, 1, kGpioModeInput, 3, 0},   //
        {0x07, 0x00, 1, kGpioModeInput, 0, 0},   // bits 2-3 = 01 reads as INPUT
        {0x05, 0x8F, 0, 7, 3, 3},                // bits 0 and 2: GPIO off
        {0x108, 0x1F4, 0, 7, 0, 1},              // bits above the byte are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.control0 << " " << c.control1);
        GlobalSettings settings;
        // The mode is preset so that cases with GPIO off can show the decoder left it as it was.
        settings.gpio_mode = 7;
        DecodeGlobalControl(c.control0, c.control1, &settings);
        EXPECT_EQ(settings.gpio_enabled, c.enabled);
        EXPECT_EQ(settings.gpio_mode, c.mode);
        EXPECT_EQ(settings.gpio_current, c.gpio_current);
        EXPECT_EQ(settings.serial_current, c.serial_current);
    }
}

// Only bits 1-3 of control0 and bits 0-3 of control1 are rebuilt from the settings. For example
// 0xFF with OUTPUT on and both currents 0 gives 0xFB (bit 2 cleared) and 0xF0 (low four bits
// cleared).
TEST(GlobalSettingsTest, RebuildsOnlyItsOwnBitsOfTheCachedBytes) {
    struct Case {
        std::uint8_t cached0, cached1;
        std::int32_t enabled, mode;
        std::uint8_t gpio_current, serial_current;
        std::uint32_t control0, control1;
    };
    const Case cases[] = {
        {0x0B, 0x85, 1, kGpioModeOutput, 1, 2, 0x0B, 0x89},  // only the serial current changed
        {0x05, 0x85, 1, kGpioModeInput, 1, 1, 0x03, 0x85},   // bit 2 cleared
        {0x85, 0x85, 0, kGpioModeInput, 3, 0, 0x81, 0x83},   // 12 mA and 6 mA
        {0x0B, 0x85, 0, kGpioModeOutput, 1, 1, 0x01, 0x85},  // OUTPUT but off: bits 1 and 3 clear
        {0xFF, 0xFF, 1, kGpioModeOutput, 0, 0, 0xFB, 0xF0},  // bits 0 and 4-7 kept
    };
    for (const Case& c : cases) {
        GlobalSettings settings;
        settings.gpio_enabled = c.enabled;
        settings.gpio_mode = c.mode;
        settings.gpio_current = c.gpio_current;
        settings.serial_current = c.serial_current;
        EXPECT_EQ(EncodeGlobalControl0(c.cached0, settings), c.control0);
        EXPECT_EQ(EncodeGlobalControl1(c.cached1, settings), c.control1);
    }
}

// Builds a full value set in kAdvancedValues order: each name found in changed takes that value
// and the rest their table fallback, so a misspelt name silently falls back.
AdvancedValues Values(std::map<std::string, std::uint32_t> changed) {
    AdvancedValues values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto it = changed.find(kAdvancedValues[i].name);
        values[i] = it != changed.end() ? it->second : kAdvancedValues[i].fallback;
    }
    return values;
}

// Keyed by name, so the order of EncodeAdvanced's writes is lost here; the order check below uses
// its vector directly.
std::map<std::string, std::uint32_t> Writes(const std::array<std::uint8_t, 3>& cache,
                                            const AdvancedSettings& settings) {
    std::map<std::string, std::uint32_t> writes;
    for (const AdvancedWrite& write : EncodeAdvanced(cache, settings)) writes[write.name] = write.value;
    return writes;
}

TEST(AdvancedSettingsTest, DecodesLineModeThresholdAndWakeUp) {
    AdvancedSettings s;
    // THR1 gives the low byte 0x34, and THR2 0x81 adds 0x100 from its bit 0 and kThresholdEnable
    // from its bit 7. RS485EN and IrDA are both set.
    DecodeAdvanced(Values({{"RS485EN", 0xC0}, {"IrDA", 1}, {"THR1", 0x34}, {"THR2", 0x81}}), &s);
    EXPECT_EQ(s.line_mode, kLineRs485) << "RS485 wins over IrDA";
    EXPECT_EQ(s.rs485_value, kRs485DtrLow);
    EXPECT_EQ(s.threshold, 0x134u | kThresholdEnable);

    // The same settings object is reused, so each decode must overwrite every field the later
    // checks read.
    DecodeAdvanced(Values({{"IrDA", 1}, {"THR2", 0x01}, {"DeviceControlReg1", 0x95},
                           {"DeviceControlReg2", 0x3F}, {"ControlReg", 0x20}}),
                   &s);
    EXPECT_EQ(s.line_mode, kLineIrda);
    EXPECT_EQ(s.threshold, 0x100u) << "enable clear";
    EXPECT_EQ(s.remote_wakeup, 0) << "bit 4 of DeviceControlReg1 set";
    // DeviceControlReg2 0x3F sets each of the five wake flags, so their sum is 5.
    EXPECT_EQ(s.wake_cts + s.wake_dcd + s.wake_ring + s.wake_dsr + s.wake_rxd, 5);
    EXPECT_EQ(s.rx_disable, 1);

    DecodeAdvanced(Values({{"DeviceControlReg0", 0x11}, {"DLM", 3}, {"RxSAMP", 0x1F}}), &s);
    EXPECT_EQ(s.tx_shutdown, 1);
    EXPECT_EQ(s.rts_inactive, 1);
    EXPECT_EQ(s.divisor_high, 3);
    EXPECT_EQ(s.rx_sampling, 0x1F) << "the low byte, even out of the list's range";
    // With RS485EN and IrDA left at their fallbacks, the line mode reads back as RS232.
    EXPECT_EQ(s.line_mode, kLineRs232);
}

TEST(AdvancedSettingsTest, SetKeepsTheOtherPagesBitsAndWritesTheFlagsItHolds) {
    AdvancedSettings s;
    DecodeAdvanced(Values({{"DeviceControlReg0", 0x0A}, {"DeviceControlReg1", 0x95}}), &s);
    s.tx_shutdown = 1;
    s.hw_flow_control = kFlagUnread;
    s.high_baud = 1;
    // tx_shutdown adds bit 0 to the cached 0x0A while its bits 1 and 3 are kept, giving 0x0B.
    auto writes = Writes({0x0A, 0x95, 0xE4}, s);
    EXPECT_EQ(writes["DeviceControlReg0"], 0x0Bu) << "the GPIO bits survive";
    EXPECT_EQ(writes["DeviceControlReg1"], 0x95u);
    EXPECT_EQ(writes["DeviceControlReg2"], 0xE0u) << "wake-up off: cached byte AND 0xE0";
    EXPECT_EQ(writes.count("RegEnableHwFlowControl"), 0u) << "an unread flag stays missing";
    EXPECT_EQ(writes["MaskBaudsLowToHigh"], 1u);

    s.remote_wakeup = 1;
    s.wake_ring = 1;
    s.wake_rxd = 1;
    s.line_mode = kLineRs485;
    s.rs485_value = kRs485DtrHigh;
    s.threshold = 0x1FF | kThresholdEnable;
    s.rx_disable = 1;
    writes = Writes({0x0A, 0x95, 0xE4}, s);
    // remote_wakeup 1 clears bit 4 of the cached 0x95, giving 0x85. DeviceControlReg2 is 0xE0 from
    // the cache plus 0x14 for RING and RxD.
    EXPECT_EQ(writes["DeviceControlReg1"], 0x85u);
    EXPECT_EQ(writes["DeviceControlReg2"], 0xF4u);
    // Threshold 0x1FF with enable splits into THR1 0xFF and THR2 0x81: bit 8 goes to bit 0 and the
    // enable to bit 7.
    EXPECT_EQ(writes["THR1"], 0xFFu);
    EXPECT_EQ(writes["THR2"], 0x81u);
    EXPECT_EQ(writes["RS485EN"], 0x80u);
    EXPECT_EQ(writes["IrDA"], 0u);
    EXPECT_EQ(writes["ControlReg"], 0x20u);

    // The vector keeps the write order that the name map loses: 14 writes, with ControlReg last.
    const auto order = EncodeAdvanced({}, s);
    ASSERT_EQ(order.size(), 14u);
    EXPECT_STREQ(order.front().name, "DeviceControlReg0");
    EXPECT_STREQ(order[12].name, "MaskBaudsLowToHigh");
    EXPECT_STREQ(order.back().name, "ControlReg") << "written last";
}

TEST(AdvancedSettingsTest, DefaultsReadBackAsWritten) {
    AdvancedSettings defaults;
    ApplyAdvancedDefaults(&defaults);
    const auto writes = Writes({0x01, 0x85, 0x24}, defaults);
    AdvancedValues values{};
    // at() throws for a name the encoder did not write, so the defaults must produce every table
    // name.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = writes.at(kAdvancedValues[i].name);
    AdvancedSettings read;
    DecodeAdvanced(values, &read);
    // The two flags are not among the decoded values, so they are copied from the writes before
    // comparing.
    read.hw_flow_control = writes.at("RegEnableHwFlowControl");
    read.high_baud = writes.at("MaskBaudsLowToHigh");
    EXPECT_EQ(read, defaults);
    EXPECT_EQ(writes.at("THR2"), 1u);
    EXPECT_EQ(writes.at("RxSAMP"), 7u);
    EXPECT_EQ(writes.at("DeviceControlReg2"), 0x24u) << "wake on RING";
}

// Tx sizes start at 32 and rx sizes at 64, so a size both lists hold has an rx index one lower
// (4096 gives 11 and 10). Unlisted values like 1000 or 0 give -1, and PollIndex maps 1-10 to 0-9.
TEST(ConfigurationValuesTest, ListIndexRules) {
    struct Case {
        std::int32_t value;
        int tx, rx, polls;
    };
    const Case cases[] = {
        {32, 0, -1, -1},  {64, 1, 0, -1},     {1000, -1, -1, -1}, {4096, 11, 10, -1},
        {524288, 18, 17, -1}, {0, -1, -1, -1}, {1, -1, -1, 0},    {10, -1, -1, 9},
        {11, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SizeIndex(kTxPacketSizes, c.value), c.tx);
        EXPECT_EQ(SizeIndex(kRxPacketSizes, c.value), c.rx);
        EXPECT_EQ(PollIndex(c.value), c.polls);
    }
    // Eighteen rx sizes with 524288 at index 17 make it the last one.
    EXPECT_EQ(kRxPacketSizes.size(), 18u);
}

}  // namespace
}  // namespace usbqsc
