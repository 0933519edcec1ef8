#pragma once
// An in-process 1-Wire line with any number of attached devices. The line answers the
// reset pulse with presence and carries out the ROM-level commands the way a line of
// real devices does: every device drives its bits open-drain, so what the master reads
// is the wired-AND of all devices taking part. Once a ROM command has selected devices,
// every further byte of the transaction goes to their TouchByte.
//
// The master runs every reset and time slot at a speed. Devices start at standard speed;
// those that support overdrive go over to it on Overdrive Skip ROM and Overdrive Match
// ROM and come back on a reset at standard speed. A device only follows slots and resets
// of its own speed: an overdrive reset is no reset to a standard-speed device, and a
// device that meets slots of the other speed in a transaction drops out of it until the
// next reset it sees. A device without overdrive ignores the overdrive ROM commands.
//
// Devices may be attached and detached at any time from any thread; every operation on
// the line is serialised, so a device's callbacks never run concurrently.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/onewire/device_model.h"
#include "platform/onewire/rom_commands.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire {

class EmulatedLine {
public:
    // Attaching a device that is already attached does nothing. A device attached in
    // the middle of a transaction joins at the next reset; it runs at standard speed.
    void Attach(std::shared_ptr<DeviceModel> device);
    // Removes the device from the line, also from a transaction it takes part in.
    // False when it was not attached.
    bool Detach(const DeviceModel* device);
    std::size_t DeviceCount() const;
    // The devices' state notices (DeviceModel::StateNotice), one per line; empty when
    // none has one.
    std::string StateNotices() const;

    // Reset pulse at `speed`: ends the transactions of the devices at that speed (one at
    // standard speed ends every transaction and brings every device back to standard
    // speed); true when at least one of them answers with presence.
    bool Reset(BusSpeed speed = BusSpeed::Standard);
    // Eight time slots: the master sends `out` (0xFF to read) and sees the wired-AND.
    std::uint8_t TouchByte(std::uint8_t out, BusSpeed speed = BusSpeed::Standard);
    // TouchByte for every byte of the block, in place, as one uninterrupted transfer.
    void TouchBlock(std::span<std::uint8_t> bytes, BusSpeed speed = BusSpeed::Standard);
    // One search position after the Search ROM command: if the bit and its complement
    // differ, every device left has the same bit and the direction follows it; if both
    // are 0, the devices disagree and `preferred` is taken; both 1 means no device is
    // left. After the 64th position the device left is selected.
    SearchTriplet Triplet(bool preferred, BusSpeed speed = BusSpeed::Standard);
    // The bit and its complement of the current search position, before the master
    // writes the direction (a master that runs the slots one by one sees them first);
    // both 1 outside a search. `direction` is left at 1.
    SearchTriplet SearchBits() const;

    // The time the traffic on the line has taken so far: resets, byte slots and search
    // positions, each at its speed.
    std::int64_t BusMicroseconds() const;

private:
    enum class Phase { Idle, RomCommand, MatchRom, ReadRom, Search, Selected };

    std::uint8_t TouchByteLocked(std::uint8_t out, BusSpeed speed);
    std::uint8_t RomCommand(std::uint8_t command);
    SearchTriplet SearchBitsLocked() const;
    // Slots at `speed`; the devices of a transaction at the other speed drop out of it.
    bool AtSpeed(BusSpeed speed);
    // The devices that answered the reset and support overdrive go over to it.
    void TakeOverdrive();
    void AllTakePart();
    void Select();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<DeviceModel>> devices_;
    // The devices that answered the last reset.
    std::vector<DeviceModel*> present_;
    // The devices taking part in the current ROM command or selected by it.
    std::vector<DeviceModel*> active_;
    // The devices at overdrive speed.
    std::set<const DeviceModel*> overdrive_;
    Phase phase_ = Phase::Idle;
    BusSpeed speed_ = BusSpeed::Standard;  // of the current transaction
    std::int64_t bus_us_ = 0;
    // Bytes of a Match ROM received, bytes of a Read ROM sent, or bits of a search done.
    int position_ = 0;
    Rom match_rom_{};
};

}  // namespace platform::onewire
