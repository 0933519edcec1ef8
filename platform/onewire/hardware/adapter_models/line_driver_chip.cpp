/*
 * Take passes each host character through a small state machine. The first character after a
 * master reset is swallowed, a pending until-next-character pulse is ended by any character, and
 * command-mode bytes go to Command and Configure. Data-mode bytes go to Data, with 0xE3 as the
 * escape. Work.bus_us gets the time the emulated line's own counter advanced during the character
 * plus the time the chip models itself for single slots and pulses. Search accelerator bytes are
 * gathered until 16 have arrived and are answered together.
 */
#include "platform/onewire/hardware/adapter_models/line_driver_chip.h"

#include <utility>

namespace platform::onewire::adapter_models {
namespace {

constexpr std::uint8_t kEscape = 0xE3;
constexpr std::uint8_t kToDataMode = 0xE1;
constexpr std::uint8_t kRevision = 0x03;  // VVV of the reset answer
constexpr int kSearchBytes = 16;

// Parameter numbers (PPP).
constexpr int kProgrammingPulse = 2;
constexpr int kStrongPullup = 3;
constexpr int kRate = 7;
// This is a value of parameter 2 or 3, not a parameter number like kRate.
constexpr int kUntilNextCharacter = 7;

// Indexed by parameter number, with index 0 unused. The 4s for parameters 2 and 3 select 512 µs
// and 524 ms in the tables below.
constexpr std::array<std::uint8_t, 8> kPowerUpValues = {0, 0, 4, 4, 0, 0, 0, 0};
// Indexed by the value of parameter 7; values 4..7 fall outside it and give baud 0.
constexpr std::array<int, 4> kRates = {9600, 19200, 57600, 115200};
// Pulse lengths by the value of parameter 2 and 3, in µs.
constexpr std::array<std::int64_t, 7> kProgrammingPulseUs = {32, 64, 128, 256, 512, 1024, 2048};
// Seven entries cover values 0..6, because value 7 is handled before either table is indexed.
constexpr std::array<std::int64_t, 7> kStrongPullupUs = {16'400,  65'500,    131'000,  262'000,
                                                         524'000, 1'048'000, 2'096'000};

BusSpeed SpeedOf(std::uint8_t command) {
    // The SS bits 3..2: 0xC9 has SS = 10 and is an overdrive reset, while 0xE1 has SS = 00 and
    // runs at standard speed.
    return (command & 0x0C) == 0x08 ? BusSpeed::Overdrive : BusSpeed::Standard;
}

}  // namespace

LineDriverChip::LineDriverChip(std::shared_ptr<EmulatedLine> line) : line_(std::move(line)) {
    MasterReset();
}

void LineDriverChip::MasterReset() {
    baud_ = kPowerUpBaud;
    timed_ = false;
    data_mode_ = false;
    escape_ = false;
    accelerator_ = false;
    speed_ = BusSpeed::Standard;
    parameters_ = kPowerUpValues;
    pulse_ = 0;
    search_.clear();
}

void LineDriverChip::PowerLoss() {
    // The line is reset at standard speed before the chip state, so every device also returns to
    // standard speed.
    line_->Reset(BusSpeed::Standard);
    MasterReset();
}

LineDriverChip::Work LineDriverChip::Take(std::uint8_t c, AdapterFault fault) {
    Work work;
    const std::int64_t bus_before = line_->BusMicroseconds();
    if (!timed_) {
        timed_ = true;
    } else if (pulse_ != 0) {  // any character ends a pulse without end
        // Pulse commands have bit 0 set, so a nonzero pulse_ always marks a pending one. The
        // ending character is answered for but not carried out.
        work.answer.push_back(static_cast<std::uint8_t>(std::exchange(pulse_, 0) & 0xFC));
    } else if (!data_mode_) {
        Command(c, fault, work);
    } else if (escape_) {
        escape_ = false;
        if (c == kEscape) {
            Data(c, fault, work);
        } else {
            data_mode_ = false;
            Command(c, fault, work);
        }
    } else if (c == kEscape) {
        escape_ = true;
    } else {
        Data(c, fault, work);
    }
    // Only the line's growth during this character counts, on top of the time the chip added
    // itself.
    work.bus_us += line_->BusMicroseconds() - bus_before;
    return work;
}

void LineDriverChip::Command(std::uint8_t command, AdapterFault fault, Work& work) {
    if ((command & 0x01) == 0) return;  // not a command
    if ((command & 0x80) == 0) {
        Configure(command, fault, work);
        return;
    }
    const int function = (command >> 5) & 0x03;
    // The function is bits 6..5 and B is bit 4. For 0xE1 the function is 3 and SS is 00, so it
    // goes to data mode.
    const bool b = (command & 0x10) != 0;
    if (function == 3) {
        if ((command & 0x0C) == 0x0C) {
            Pulse(command, work);
        } else if (command == kToDataMode) {
            data_mode_ = true;
        }
        return;
    }
    // Set before the switch, so the reset and the data mode that follows run at this command's
    // speed.
    speed_ = SpeedOf(command);
    switch (function) {
        case 0: {  // one time slot, on an idle line: the emulated line works in bytes
            const bool read = b && fault != AdapterFault::Shorted;
            work.answer.push_back(
                static_cast<std::uint8_t>((command & 0xFC) | (read ? 0x03 : 0x00)));
            work.bus_us += SlotMicroseconds(speed_);
            break;
        }
        case 1:
            accelerator_ = b;
            // Turning the accelerator on or off drops any partial search block.
            search_.clear();
            break;
        case 2: {
            search_.clear();
            const bool presence = line_->Reset(speed_);
            std::uint8_t rr = presence ? 0x01 : 0x03;
            if (fault == AdapterFault::Shorted) rr = 0x00;
            // kRevision << 2 is 0x0C, giving 0xCD for presence, 0xCF for none and 0xCC when
            // shorted. The line is reset even when shorted.
            work.answer.push_back(static_cast<std::uint8_t>(0xC0 | kRevision << 2 | rr));
            break;
        }
    }
}

void LineDriverChip::Configure(std::uint8_t command, AdapterFault fault, Work& work) {
    const int parameter = (command >> 4) & 0x07;
    if (parameter == 0) {  // a read
        // Parameter 0 is a read of the parameter in bits 3..1, answered as VVV shifted into
        // 0000VVV0. Read 0 gets no answer.
        const int read = (command >> 1) & 0x07;
        if (read == 0) return;
        work.answer.push_back(static_cast<std::uint8_t>(parameters_[read] << 1));
        return;
    }
    const auto value = static_cast<std::uint8_t>((command >> 1) & 0x07);
    if (parameter == kRate) {
        if (fault == AdapterFault::FixedRate) return;
        parameters_[kRate] = value;
        work.answer.push_back(command & 0xFE);
        // The answer is queued before baud_ changes. 0x73 writes value 1 and answers 0x72, and the
        // chip then runs at 19200 baud.
        baud_ = value < kRates.size() ? kRates[value] : 0;
        return;
    }
    parameters_[static_cast<std::size_t>(parameter)] = value;
    work.answer.push_back(command & 0xFE);
}

void LineDriverChip::Pulse(std::uint8_t command, Work& work) {
    const bool strong_pullup = (command & 0x10) != 0;
    const std::uint8_t value = parameters_[strong_pullup ? kStrongPullup : kProgrammingPulse];
    if (value == kUntilNextCharacter) {
        pulse_ = command;
        return;
    }
    // At the power-up value 4 this is 512 µs for the programming pulse or 524,000 µs for the
    // strong pull-up.
    work.bus_us += strong_pullup ? kStrongPullupUs[value] : kProgrammingPulseUs[value];
    work.answer.push_back(command & 0xFC);
}

void LineDriverChip::Data(std::uint8_t byte, AdapterFault fault, Work& work) {
    if (!accelerator_) {
        // On a shorted line the byte reads 0x00 and never reaches the emulated line.
        work.answer.push_back(fault == AdapterFault::Shorted ? 0x00
                                                             : line_->TouchByte(byte, speed_));
        return;
    }
    // Buffered bytes give no answer until the sixteenth arrives, and the Shorted fault does not
    // affect them.
    search_.push_back(byte);
    if (search_.size() == static_cast<std::size_t>(kSearchBytes)) Accelerate(work);
}

void LineDriverChip::Accelerate(Work& work) {
    for (int position = 0; position < 64; ++position) {
        // Position n lives in byte n/4 at bits 2(n%4) and 2(n%4)+1. Position 5 is byte 1, shift 2,
        // and its direction comes from bit 3.
        std::uint8_t& byte = search_[static_cast<std::size_t>(position / 4)];
        const int shift = 2 * (position % 4);
        const SearchTriplet slots = line_->Triplet(((byte >> (shift + 1)) & 1) != 0, speed_);
        // True for both 0 (the devices disagreed) and for both 1 (none answered).
        const bool same = slots.id_bit == slots.complement_bit;
        // Both of the position's bits are cleared, then refilled with the result bit and the
        // direction taken.
        byte = static_cast<std::uint8_t>(byte & ~(3u << shift));
        byte = static_cast<std::uint8_t>(byte | (same ? 1u : 0u) << shift |
                                         (slots.direction ? 2u : 0u) << shift);
    }
    work.answer.insert(work.answer.end(), search_.begin(), search_.end());
    search_.clear();
}

}  // namespace platform::onewire::adapter_models
