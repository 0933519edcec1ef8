/*
 * Tests EmulatedLine directly: presence on reset, the Match, Skip and Read ROM commands and their
 * overdrive forms, the wired-AND answer of the selected devices, devices dropping out on detach or
 * on a slot at the wrong speed, and the bus time counted per speed. The fixtures attach two
 * RecordingDevices with replies 0xF0 and 0x3C. Each device answers out & reply, so the byte read
 * back shows which devices drove a slot.
 */
#include "platform/onewire/emulated/emulated_line.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/onewire/rom_code.h"
#include "platform/onewire/tests/recording_device.h"

namespace platform::onewire {
namespace {

using test::RecordingDevice;

class EmulatedLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        line.Attach(a);
        line.Attach(b);
    }

    // Sends a reset, the Match ROM command, then the eight ROM bytes. No device drives the line
    // while the master sends the ROM, so the block comes back unchanged.
    void MatchRom(const Rom& rom) {
        ASSERT_TRUE(line.Reset());
        line.TouchByte(kMatchRom);
        Rom frame = rom;
        line.TouchBlock(frame);
        EXPECT_EQ(frame, rom) << "the master's own bytes come back while it writes";
    }

    EmulatedLine line;
    std::shared_ptr<RecordingDevice> a =
        std::make_shared<RecordingDevice>(MakeRom(0x41, 0x10), 0xF0);
    std::shared_ptr<RecordingDevice> b =
        std::make_shared<RecordingDevice>(MakeRom(0x21, 0x20), 0x3C);
};

TEST_F(EmulatedLineTest, PresenceNeedsADevice) {
    EXPECT_TRUE(line.Reset());
    // Reset reaches every attached device, and each counts it in `resets`.
    EXPECT_EQ(a->resets, 1);
    // Attaching a device that is already on the line does not add it a second time; the count
    // stays 2.
    line.Attach(a);  // already attached
    EXPECT_EQ(line.DeviceCount(), 2u);
    EXPECT_TRUE(line.Detach(a.get()));
    EXPECT_TRUE(line.Detach(b.get()));
    EXPECT_FALSE(line.Detach(b.get()));
    EXPECT_FALSE(line.Reset());
    // With no device attached, nothing pulls the line low and a 0xFF slot reads 0xFF.
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF) << "nobody drives the line";
}

TEST_F(EmulatedLineTest, MatchRomSelectsOnlyTheMatchingDevice) {
    MatchRom(b->RomCode());
    std::array<std::uint8_t, 3> bytes{0xAA, 0xFF, 0xFF};
    line.TouchBlock(bytes);
    // Only `b` is selected, so the line reads 0xAA & 0x3C = 0x28 and 0xFF & 0x3C = 0x3C.
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 3>{0x28, 0x3C, 0x3C}));
    EXPECT_EQ(b->selections, 1);
    EXPECT_EQ(b->received, (std::vector<std::uint8_t>{0xAA, 0xFF, 0xFF}));
    EXPECT_EQ(a->selections, 0);
    EXPECT_TRUE(a->received.empty());

    // A ROM nobody has: the line stays idle until the next reset.
    MatchRom(MakeRom(0x41, 0x30));
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF);
    EXPECT_EQ(b->received.size(), 3u);
}

TEST_F(EmulatedLineTest, SkipRomSelectsEveryDeviceAndTheMasterSeesTheWiredAnd) {
    ASSERT_TRUE(line.Reset());
    line.TouchByte(kSkipRom);
    // Both devices drive the slot, so the master reads 0xF0 & 0x3C = 0x30.
    EXPECT_EQ(line.TouchByte(0xFF), 0xF0 & 0x3C);
    EXPECT_EQ(a->received.size(), 1u);
    EXPECT_EQ(b->received.size(), 1u);

    // The next reset ends the transaction.
    ASSERT_TRUE(line.Reset());
    EXPECT_EQ(line.TouchByte(0x0F), 0x0F) << "ROM command byte, not passed on";
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF) << "unknown ROM command leaves the line idle";
    EXPECT_EQ(a->received.size(), 1u);
}

TEST_F(EmulatedLineTest, ReadRomOfASingleDeviceThenItIsSelected) {
    line.Detach(a.get());
    ASSERT_TRUE(line.Reset());
    // Only `b` is attached. The master reads with 0xFF slots and `b` fills them with its ROM, then
    // stays selected for the next byte.
    line.TouchByte(kReadRom);
    Rom read;
    read.fill(0xFF);
    line.TouchBlock(read);
    EXPECT_EQ(read, b->RomCode());
    EXPECT_EQ(b->selections, 1);
    line.TouchByte(0x69);
    EXPECT_EQ(b->received, std::vector<std::uint8_t>{0x69});
}

TEST_F(EmulatedLineTest, DeviceDetachedWhileSelectedDropsOutOfTheTransaction) {
    MatchRom(a->RomCode());
    line.TouchByte(0x01);
    // Once the selected device is detached, nothing drives the next slot, and the device records
    // nothing more.
    line.Detach(a.get());
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF);
    EXPECT_EQ(a->received, std::vector<std::uint8_t>{0x01});

    // Attached again, it takes part only after the next reset.
    line.Attach(a);
    // The reattached device is not selected until a new reset and a Match ROM, so this slot still
    // reads 0xFF.
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF);
    MatchRom(a->RomCode());
    EXPECT_EQ(line.TouchByte(0xFF), 0xF0);
}

// `a` supports overdrive, `b` does not.
class OverdriveLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        line.Attach(a);
        line.Attach(b);
    }

    EmulatedLine line;
    std::shared_ptr<RecordingDevice> a =
        std::make_shared<RecordingDevice>(MakeRom(0x41, 0x10), 0xF0, true);
    std::shared_ptr<RecordingDevice> b =
        std::make_shared<RecordingDevice>(MakeRom(0x01, 0x20), 0x3C);
};

TEST_F(OverdriveLineTest, OverdriveMatchTakesTheDeviceOverUntilAStandardReset) {
    constexpr auto kFast = BusSpeed::Overdrive;
    ASSERT_TRUE(line.Reset());
    // The overdrive match command switches `a` to overdrive at once. `b` stays at standard speed,
    // and the ROM that follows is sent at overdrive.
    line.TouchByte(kOverdriveMatchRom);
    EXPECT_EQ(a->speed, kFast);
    EXPECT_EQ(b->speed, BusSpeed::Standard) << "the command is unknown to a device without it";
    Rom rom = a->RomCode();
    line.TouchBlock(rom, kFast);
    EXPECT_EQ(a->selections, 1);
    // 0xFF & 0xF0 = 0xF0 from `a` alone.
    EXPECT_EQ(line.TouchByte(0xFF, kFast), 0xF0);

    // Overdrive resets reach the device at overdrive only; it stays there.
    const int b_resets = b->resets;
    // An overdrive reset still finds `a`, which is at overdrive, but it never reaches `b`; b's
    // reset count is unchanged.
    ASSERT_TRUE(line.Reset(kFast));
    EXPECT_EQ(b->resets, b_resets);
    line.TouchByte(kMatchRom, kFast);
    rom = a->RomCode();
    line.TouchBlock(rom, kFast);
    EXPECT_EQ(line.TouchByte(0xFF, kFast), 0xF0);
    // `a` has recorded two bytes: the 0xFF slot after the first match and the one after the
    // second.
    EXPECT_EQ(a->received.size(), 2u);

    // Slots at the other speed: the device drops out of the transaction.
    EXPECT_EQ(line.TouchByte(0xFF), 0xFF);
    EXPECT_EQ(line.TouchByte(0xFF, kFast), 0xFF);
    EXPECT_EQ(a->received.size(), 2u);

    // A standard reset brings everything back; an overdrive reset finds nobody then.
    ASSERT_TRUE(line.Reset());
    EXPECT_EQ(a->speed, BusSpeed::Standard);
    // The standard reset has put `a` back at standard speed, so no device is left at overdrive to
    // answer an overdrive reset.
    EXPECT_FALSE(line.Reset(kFast));
}

TEST_F(OverdriveLineTest, OverdriveSkipSelectsEveryDeviceThatHasOverdriveAndNoOther) {
    auto c = std::make_shared<RecordingDevice>(MakeRom(0x21, 0x30), 0x3F, true);
    line.Attach(c);
    ASSERT_TRUE(line.Reset());
    line.TouchByte(kOverdriveSkipRom);
    // `a` and `c` both support overdrive and both answer: 0xF0 & 0x3F = 0x30. `b` is left out.
    EXPECT_EQ(line.TouchByte(0xFF, BusSpeed::Overdrive), 0xF0 & 0x3F);
    EXPECT_TRUE(b->received.empty());
    EXPECT_EQ(c->selections, 1);

    // Only the device without overdrive is left: nobody takes the command.
    line.Detach(a.get());
    line.Detach(c.get());
    ASSERT_TRUE(line.Reset());
    line.TouchByte(kOverdriveSkipRom);
    EXPECT_EQ(line.TouchByte(0xFF, BusSpeed::Overdrive), 0xFF);
    // Once `b` ignores the overdrive command no device is at overdrive, so the overdrive reset
    // sees no presence.
    EXPECT_FALSE(line.Reset(BusSpeed::Overdrive));
    EXPECT_EQ(b->selections, 0);
}

TEST_F(OverdriveLineTest, BusTimeCountsEveryResetSlotAndSearchPositionAtItsSpeed) {
    const std::int64_t before = line.BusMicroseconds();
    line.Reset();
    line.TouchByte(kOverdriveSkipRom);
    line.TouchByte(0xFF, BusSpeed::Overdrive);
    line.Reset(BusSpeed::Overdrive);
    line.Triplet(true);
    // The expected sum is 960 µs for the standard reset, 8 × 65 for a standard byte, 8 × 10 for an
    // overdrive byte, 110 for the overdrive reset and 3 × 65 for the triplet at standard speed.
    // That totals 1865.
    EXPECT_EQ(line.BusMicroseconds() - before, 960 + 8 * 65 + 8 * 10 + 110 + 3 * 65);
}

}  // namespace
}  // namespace platform::onewire
