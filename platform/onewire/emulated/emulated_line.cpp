/*
 * Models the line as a phase machine under one mutex. Reset picks the present devices and enters
 * the ROM-command phase, and the next byte names a ROM command that copies present_ into active_
 * or keeps only the overdrive devices. Later bytes or triplets narrow active_ until Select hands
 * it the rest of the byte traffic. Each public method locks mutex_ once and calls only unlocking
 * helpers, so nothing locks twice. Resets, bytes and triplets add their time to bus_us_ even when
 * no device follows them.
 */
#include "platform/onewire/emulated/emulated_line.h"

#include <algorithm>

#include "platform/onewire/rom_code.h"

namespace platform::onewire {

void EmulatedLine::Attach(std::shared_ptr<DeviceModel> device) {
    std::lock_guard lock(mutex_);
    // A null pointer is ignored, and the same object attached twice is found by pointer comparison
    // and skipped.
    if (device && std::ranges::find(devices_, device) == devices_.end()) {
        // Off a line, a device sees it low for long: a reset at standard speed.
        device->OnSpeed(BusSpeed::Standard);
        devices_.push_back(std::move(device));
    }
}

bool EmulatedLine::Detach(const DeviceModel* device) {
    std::lock_guard lock(mutex_);
    // The raw pointers go before the owning entry, since the shared_ptr in devices_ may be the
    // last owner and would leave them dangling.
    std::erase(active_, device);
    std::erase(present_, device);
    overdrive_.erase(device);
    // erase_if reports how many entries matched, so zero means the device was never attached.
    return std::erase_if(devices_, [&](const auto& d) { return d.get() == device; }) > 0;
}

std::size_t EmulatedLine::DeviceCount() const {
    std::lock_guard lock(mutex_);
    return devices_.size();
}

std::string EmulatedLine::StateNotices() const {
    std::lock_guard lock(mutex_);
    std::string notices;
    for (const auto& device : devices_) {
        const std::string notice = device->StateNotice();
        // Devices without a notice add nothing, and newlines only separate notices: "a" and "b"
        // give "a\nb" with no trailing newline.
        if (notice.empty()) continue;
        if (!notices.empty()) notices += '\n';
        notices += notice;
    }
    return notices;
}

bool EmulatedLine::Reset(BusSpeed speed) {
    std::lock_guard lock(mutex_);
    // The pulse takes its time whether or not any device answers.
    bus_us_ += ResetMicroseconds(speed);
    active_.clear();
    present_.clear();
    for (const auto& device : devices_) {
        const bool overdrive = overdrive_.contains(device.get());
        // Standard-speed devices skipped here also miss present_, which was just cleared, so they
        // sit out until a standard reset.
        if (speed == BusSpeed::Overdrive && !overdrive) continue;  // too short to be a reset
        // A device leaving overdrive hears the speed change before its reset.
        if (overdrive && speed == BusSpeed::Standard) device->OnSpeed(BusSpeed::Standard);
        device->OnReset();
        present_.push_back(device.get());
    }
    // This runs after the loop, which still reads each device's overdrive membership.
    if (speed == BusSpeed::Standard) overdrive_.clear();
    speed_ = speed;
    // Without presence the line goes Idle, and later bytes just echo what the master sends.
    phase_ = present_.empty() ? Phase::Idle : Phase::RomCommand;
    return !present_.empty();
}

std::uint8_t EmulatedLine::TouchByte(std::uint8_t out, BusSpeed speed) {
    std::lock_guard lock(mutex_);
    return TouchByteLocked(out, speed);
}

void EmulatedLine::TouchBlock(std::span<std::uint8_t> bytes, BusSpeed speed) {
    std::lock_guard lock(mutex_);
    for (auto& byte : bytes) byte = TouchByteLocked(byte, speed);
}

SearchTriplet EmulatedLine::Triplet(bool preferred, BusSpeed speed) {
    std::lock_guard lock(mutex_);
    // A search position is three slots: the bit, its complement and the direction written.
    bus_us_ += 3 * SlotMicroseconds(speed);
    // At the wrong speed AtSpeed has dropped the transaction, so the master sees both bits 1, as
    // if no device were left.
    if (!AtSpeed(speed)) return {true, true, preferred};
    SearchTriplet slots = SearchBitsLocked();
    slots.direction = preferred;
    if (phase_ != Phase::Search) return slots;
    if (slots.id_bit != slots.complement_bit) slots.direction = slots.id_bit;
    std::erase_if(active_, [&](const DeviceModel* device) {
        // Devices whose bit at this position differs from the direction written drop out of the
        // search.
        return RomBit(device->RomCode(), position_) != slots.direction;
    });
    if (active_.empty()) {
        phase_ = Phase::Idle;
    } else if (++position_ == 64) {
        Select();
    }
    return slots;
}

SearchTriplet EmulatedLine::SearchBits() const {
    std::lock_guard lock(mutex_);
    return SearchBitsLocked();
}

std::int64_t EmulatedLine::BusMicroseconds() const {
    std::lock_guard lock(mutex_);
    return bus_us_;
}

SearchTriplet EmulatedLine::SearchBitsLocked() const {
    SearchTriplet slots;
    if (phase_ != Phase::Search) return slots;
    for (const DeviceModel* device : active_) {
        const bool bit = RomBit(device->RomCode(), position_);
        // A wired-AND over the devices: the bit reads 1 only if all send 1, and the complement
        // only if all send 0. Bits 0 and 1 give both 0, and no device gives both 1.
        slots.id_bit = slots.id_bit && bit;
        slots.complement_bit = slots.complement_bit && !bit;
    }
    return slots;
}

bool EmulatedLine::AtSpeed(BusSpeed speed) {
    // An Idle line has no transaction to drop, so any speed passes and speed_ stays unchanged.
    if (speed == speed_ || phase_ == Phase::Idle) return true;
    active_.clear();
    phase_ = Phase::Idle;
    return false;
}

std::uint8_t EmulatedLine::TouchByteLocked(std::uint8_t out, BusSpeed speed) {
    bus_us_ += 8 * SlotMicroseconds(speed);
    if (!AtSpeed(speed)) return out;
    switch (phase_) {
        case Phase::Idle:
            return out;
        case Phase::RomCommand:
            return RomCommand(out);
        case Phase::MatchRom:
            // The Match ROM bytes fill match_rom_ in the order they arrive.
            match_rom_[position_++] = out;
            if (position_ == 8) {
                std::erase_if(active_,
                              [&](const DeviceModel* device) { return device->RomCode() != match_rom_; });
                Select();
            }
            return out;
        case Phase::ReadRom: {
            std::uint8_t line = out;
            // The ROM byte of each device is ANDed into what the master sends, 0xFF when reading.
            // With no device left the master reads its own byte back.
            for (const DeviceModel* device : active_) line &= device->RomCode()[position_];
            if (++position_ == 8) Select();
            return line;
        }
        case Phase::Search:  // byte slots are no search triplets: the devices give up
            phase_ = Phase::Idle;
            return out;
        case Phase::Selected: {
            std::uint8_t line = out;
            // Each selected device sees the master's byte, even when another one pulls the line
            // low.
            for (DeviceModel* device : active_) line &= device->TouchByte(out);
            return line;
        }
    }
    return out;
}

std::uint8_t EmulatedLine::RomCommand(std::uint8_t command) {
    // Search, Read ROM and Match ROM all count position_ from zero.
    position_ = 0;
    switch (command) {
        case kSearchRom:
            AllTakePart();
            phase_ = Phase::Search;
            break;
        case kReadRom:
            AllTakePart();
            phase_ = Phase::ReadRom;
            break;
        case kMatchRom:
            AllTakePart();
            phase_ = Phase::MatchRom;
            break;
        case kSkipRom:
            AllTakePart();
            Select();
            break;
        case kOverdriveMatchRom:
            TakeOverdrive();
            // With no overdrive device taking part, the line goes Idle, but speed_ is already
            // overdrive.
            phase_ = active_.empty() ? Phase::Idle : Phase::MatchRom;
            break;
        case kOverdriveSkipRom:
            TakeOverdrive();
            Select();
            break;
        default:  // a ROM command no device knows: they all wait for the next reset
            phase_ = Phase::Idle;
            break;
    }
    return command;
}

void EmulatedLine::TakeOverdrive() {
    active_.clear();
    for (DeviceModel* device : present_) {
        if (!device->SupportsOverdrive()) continue;
        active_.push_back(device);
        // Only devices newly inserted into overdrive_ are told of the speed change, so one already
        // there is not told again.
        if (overdrive_.insert(device).second) device->OnSpeed(BusSpeed::Overdrive);
    }
    // The devices that went over wait for slots at overdrive, the others for a reset.
    speed_ = BusSpeed::Overdrive;
}

void EmulatedLine::AllTakePart() {
    active_ = present_;
}

void EmulatedLine::Select() {
    phase_ = active_.empty() ? Phase::Idle : Phase::Selected;
    // Every device that survived the ROM command is told it is selected.
    for (DeviceModel* device : active_) device->OnSelected();
}

}  // namespace platform::onewire
