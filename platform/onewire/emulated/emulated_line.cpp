#include "platform/onewire/emulated/emulated_line.h"

#include <algorithm>

#include "platform/onewire/rom_code.h"

namespace platform::onewire {

void EmulatedLine::Attach(std::shared_ptr<DeviceModel> device) {
    std::lock_guard lock(mutex_);
    if (device && std::ranges::find(devices_, device) == devices_.end()) {
        devices_.push_back(std::move(device));
    }
}

bool EmulatedLine::Detach(const DeviceModel* device) {
    std::lock_guard lock(mutex_);
    std::erase(active_, device);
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
        if (notice.empty()) continue;
        if (!notices.empty()) notices += '\n';
        notices += notice;
    }
    return notices;
}

bool EmulatedLine::Reset() {
    std::lock_guard lock(mutex_);
    active_.clear();
    for (const auto& device : devices_) device->OnReset();
    phase_ = devices_.empty() ? Phase::Idle : Phase::RomCommand;
    return !devices_.empty();
}

std::uint8_t EmulatedLine::TouchByte(std::uint8_t out) {
    std::lock_guard lock(mutex_);
    return TouchByteLocked(out);
}

void EmulatedLine::TouchBlock(std::span<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    for (auto& byte : bytes) byte = TouchByteLocked(byte);
}

SearchTriplet EmulatedLine::Triplet(bool preferred) {
    std::lock_guard lock(mutex_);
    SearchTriplet slots = SearchBitsLocked();
    slots.direction = preferred;
    if (phase_ != Phase::Search) return slots;
    if (slots.id_bit != slots.complement_bit) slots.direction = slots.id_bit;
    std::erase_if(active_, [&](const DeviceModel* device) {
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

SearchTriplet EmulatedLine::SearchBitsLocked() const {
    SearchTriplet slots;
    if (phase_ != Phase::Search) return slots;
    for (const DeviceModel* device : active_) {
        const bool bit = RomBit(device->RomCode(), position_);
        slots.id_bit = slots.id_bit && bit;
        slots.complement_bit = slots.complement_bit && !bit;
    }
    return slots;
}

std::uint8_t EmulatedLine::TouchByteLocked(std::uint8_t out) {
    switch (phase_) {
        case Phase::Idle:
            return out;
        case Phase::RomCommand:
            position_ = 0;
            switch (out) {
                case kSearchRom:
                    AllTakePart();
                    phase_ = Phase::Search;
                    break;
                case kReadRom:
                    AllTakePart();
                    phase_ = Phase::ReadRom;
                    break;
                case kMatchRom:
                    phase_ = Phase::MatchRom;
                    break;
                case kSkipRom:
                    AllTakePart();
                    Select();
                    break;
                default:  // a ROM command no device knows: they all wait for the next reset
                    phase_ = Phase::Idle;
                    break;
            }
            return out;
        case Phase::MatchRom:
            match_rom_[position_++] = out;
            if (position_ == 8) {
                std::vector<DeviceModel*> matching;
                for (const auto& device : devices_) {
                    if (device->RomCode() == match_rom_) matching.push_back(device.get());
                }
                active_ = std::move(matching);
                Select();
            }
            return out;
        case Phase::ReadRom: {
            std::uint8_t line = out;
            for (const DeviceModel* device : active_) line &= device->RomCode()[position_];
            if (++position_ == 8) Select();
            return line;
        }
        case Phase::Search:  // byte slots are no search triplets: the devices give up
            phase_ = Phase::Idle;
            return out;
        case Phase::Selected: {
            std::uint8_t line = out;
            for (DeviceModel* device : active_) line &= device->TouchByte(out);
            return line;
        }
    }
    return out;
}

void EmulatedLine::AllTakePart() {
    active_.clear();
    for (const auto& device : devices_) active_.push_back(device.get());
}

void EmulatedLine::Select() {
    phase_ = active_.empty() ? Phase::Idle : Phase::Selected;
    for (DeviceModel* device : active_) device->OnSelected();
}

}  // namespace platform::onewire
