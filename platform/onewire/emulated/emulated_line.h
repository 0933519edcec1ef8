#pragma once
// An in-process 1-Wire line with any number of attached devices. The line answers the
// reset pulse with presence and carries out the ROM-level commands the way a line of
// real devices does: every device drives its bits open-drain, so what the master reads
// is the wired-AND of all devices taking part. Once a ROM command has selected devices,
// every further byte of the transaction goes to their TouchByte.
//
// Devices may be attached and detached at any time from any thread; every operation on
// the line is serialised, so a device's callbacks never run concurrently.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/onewire/device_model.h"

namespace platform::onewire {

// ROM-level commands.
constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSkipRom = 0xCC;

// One bit position of a ROM search: the master reads the bit and its complement, then
// writes the direction. The devices whose bit differs from the direction drop out.
struct SearchTriplet {
    bool id_bit = true;
    bool complement_bit = true;
    bool direction = true;
};

class EmulatedLine {
public:
    // Attaching a device that is already attached does nothing. A device attached in
    // the middle of a transaction joins at the next reset.
    void Attach(std::shared_ptr<DeviceModel> device);
    // Removes the device from the line, also from a transaction it takes part in.
    // False when it was not attached.
    bool Detach(const DeviceModel* device);
    std::size_t DeviceCount() const;
    // The devices' state notices (DeviceModel::StateNotice), one per line; empty when
    // none has one.
    std::string StateNotices() const;

    // Reset pulse: ends every transaction; true when at least one device answers with
    // presence.
    bool Reset();
    // Eight time slots: the master sends `out` (0xFF to read) and sees the wired-AND.
    std::uint8_t TouchByte(std::uint8_t out);
    // TouchByte for every byte of the block, in place, as one uninterrupted transfer.
    void TouchBlock(std::span<std::uint8_t> bytes);
    // One search position after the Search ROM command: if the bit and its complement
    // differ, every device left has the same bit and the direction follows it; if both
    // are 0, the devices disagree and `preferred` is taken; both 1 means no device is
    // left. After the 64th position the device left is selected.
    SearchTriplet Triplet(bool preferred);
    // The bit and its complement of the current search position, before the master
    // writes the direction (a master that runs the slots one by one sees them first);
    // both 1 outside a search. `direction` is left at 1.
    SearchTriplet SearchBits() const;

private:
    enum class Phase { Idle, RomCommand, MatchRom, ReadRom, Search, Selected };

    std::uint8_t TouchByteLocked(std::uint8_t out);
    SearchTriplet SearchBitsLocked() const;
    void AllTakePart();
    void Select();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<DeviceModel>> devices_;
    // The devices taking part in the current ROM command or selected by it.
    std::vector<DeviceModel*> active_;
    Phase phase_ = Phase::Idle;
    // Bytes of a Match ROM received, bytes of a Read ROM sent, or bits of a search done.
    int position_ = 0;
    Rom match_rom_{};
};

}  // namespace platform::onewire
