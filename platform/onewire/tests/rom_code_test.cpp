#include "platform/onewire/rom_code.h"

#include <gtest/gtest.h>

namespace platform::onewire {
namespace {

TEST(RomCode, MakeRomPutsFamilySerialLowByteFirstAndDallasCrc) {
    // The classic worked example of the 1-Wire CRC: family 02, serial 00000001B81C, CRC A2.
    const Rom rom = MakeRom(0x02, 0x000001B81C);
    EXPECT_EQ(rom, (Rom{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2}));
    EXPECT_EQ(Crc8(rom), 0);
    EXPECT_EQ(MakeRom(0x41, 0x1234'5678'9ABC)[6], 0x12) << "only 48 serial bits, MSB last";
}

TEST(RomCode, BitsTravelByteByByteLeastSignificantFirst) {
    Rom rom{};
    SetRomBit(rom, 0, true);
    SetRomBit(rom, 9, true);
    SetRomBit(rom, 63, true);
    EXPECT_EQ(rom, (Rom{0x01, 0x02, 0, 0, 0, 0, 0, 0x80}));
    SetRomBit(rom, 9, false);
    EXPECT_FALSE(RomBit(rom, 9));
    EXPECT_TRUE(RomBit(rom, 63));
}

}  // namespace
}  // namespace platform::onewire
