#pragma once
// Test helper: one cycle's worth of the program's traffic with both loggers.
#include <gtest/gtest.h>

#include "platform/onewire/hardware/adapter_models/logger_traffic.h"

namespace platform::onewire::test {

using adapter_models::Bytes;
using adapter_models::kPage;
using adapter_models::LoggerLine;
using adapter_models::LoggerTraffic;

// Identifies both loggers as the program does, writes a correction into page 14 of each
// and reads it back.
inline void IdentifyAndWrite(AdapterLibrary& library, std::int32_t session,
                             const LoggerLine& line) {
    LoggerTraffic traffic(library, session);
    const std::vector<Rom> found = traffic.Search();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(std::ranges::find(found, line.Ds1923()), found.end());
    EXPECT_NE(std::ranges::find(found, line.Type0()), found.end());

    const auto registers = traffic.ReadPages(line.Ds1923(), 16, 2);
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ((*registers)[0x26], 0x20);  // configuration code of a DS1923 (0x226)
    ASSERT_TRUE(traffic.ReadPages(line.Type0(), 16, 1).has_value());

    for (const Rom& rom : {line.Ds1923(), line.Type0()}) {
        const Bytes correction{0x0E, 0xF1};  // +2.0 °C and its complement
        ASSERT_TRUE(traffic.WriteMemory(rom, 14 * kPage, correction));
        const auto page = traffic.ReadPages(rom, 14, 1);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(Bytes(page->begin(), page->begin() + 2), correction);
    }
}

}  // namespace platform::onewire::test
