/*
 * Drives a 1-Wire line through the passive serial adapter. Reset sends one reset character at 9600
 * baud and classifies the echo. Slots sends slot characters at 115200 baud in chunks and checks
 * that each written 0 echoes as 0. Touch maps bytes to slots and back, and Search runs
 * TraceByTriplets over the nested Triplets, which sends resets, bytes and triplets back into the
 * same master. Baud switches happen lazily inside Reset and Slots, so callers may mix them freely.
 * Any adapter error calls Fail, after which every call fails at once.
 */
#include "platform/onewire/hardware/passive_master.h"

#include <array>
#include <vector>

#include "platform/onewire/hardware/passive_adapter_chars.h"
#include "platform/onewire/rom_search.h"

namespace platform::onewire {
namespace {

using namespace passive_adapter;

// One character takes about 1 ms at 9600 baud and 0.1 ms at 115200.
constexpr std::size_t kChunkChars = 256;  // 32 bytes of slots per exchange

}  // namespace

// The search positions run slot by slot: two read slots, then the branch written.
class PassiveMaster::Triplets final : public TripletLine {
public:
    explicit Triplets(PassiveMaster& master) : master_(master) {}

    bool Reset() override { return master_.Reset() == LineReset::Presence; }
    std::uint8_t TouchByte(std::uint8_t out) override {
        std::array<std::uint8_t, 1> byte = {out};
        // On failure it returns 0xFF, as if no device had pulled the line low.
        return master_.Touch(byte) ? byte[0] : 0xFF;
    }
    SearchTriplet Triplet(bool preferred) override {
        std::array<std::uint8_t, 2> reads = {kSlotOne, kSlotOne};
        if (!master_.Slots(reads)) return {};  // both 1: the search gives up
        // A read slot echoes 0xFF only when no device pulled the line low, so each flag is true
        // when every remaining device sent 1, or none answered.
        SearchTriplet slots{reads[0] == kSlotOne, reads[1] == kSlotOne, preferred};
        // Both 1 means no device took part, so nothing is written.
        if (slots.id_bit && slots.complement_bit) return slots;
        // When the two reads differ, all devices agree and the branch follows id_bit. When both
        // are 0, the devices disagree and the preferred branch stands.
        if (slots.id_bit != slots.complement_bit) slots.direction = slots.id_bit;
        // Writing the branch drops every device whose bit differs.
        std::array<std::uint8_t, 1> branch = {slots.direction ? kSlotOne : kSlotZero};
        if (!master_.Slots(branch)) return {};
        return slots;
    }

private:
    PassiveMaster& master_;
};

SerialLine::Status PassiveMaster::BringUp(const std::filesystem::path& device) {
    // The port opens at the reset rate, ready for the test reset.
    const SerialLine::Status opened = port_.Open(device, kResetBaud);
    if (opened != SerialLine::Status::Ok) return opened;
    // Drops stale input, so that the reset reads only its own echo.
    port_.DiscardInput();
    // Only an adapter failure fails the bring-up; no presence or a shorted line still counts as
    // the adapter being there.
    return Reset() == LineReset::AdapterFailed ? SerialLine::Status::Failed
                                               : SerialLine::Status::Ok;
}

LineReset PassiveMaster::Reset() {
    if (Failed()) return LineReset::AdapterFailed;
    std::array<std::uint8_t, 1> pulse = {kResetPulse};
    if ((port_.Baud() != kResetBaud && !port_.SetBaud(kResetBaud)) ||
        !port_.Write(pulse, answer_ms_) ||
        port_.Read(pulse, answer_ms_) != SerialLine::ReadResult::Ok) {
        Fail();
        return LineReset::AdapterFailed;
    }
    // An unchanged echo means nothing pulled the line low.
    if (pulse[0] == kResetPulse) return LineReset::NoPresence;
    // All zero means the line stayed low for the whole character.
    if (pulse[0] == 0x00) return LineReset::Shorted;
    // The presence pulse comes after the reset's low time: the low bits stay as sent.
    if ((pulse[0] & 0x0F) != 0x00) {
        Fail();
        return LineReset::AdapterFailed;
    }
    return LineReset::Presence;
}

bool PassiveMaster::Slots(std::span<std::uint8_t> chars) {
    if (Failed()) return false;
    if (port_.Baud() != kSlotBaud && !port_.SetBaud(kSlotBaud)) return Fail();
    while (!chars.empty()) {
        const std::span<std::uint8_t> chunk = chars.first(std::min(chars.size(), kChunkChars));
        // Keeps a copy of what was sent, because the read overwrites the chunk.
        const std::vector<std::uint8_t> sent(chunk.begin(), chunk.end());
        // Adds 1 ms per 8 characters, so a 256-character chunk (about 26 ms at 0.1 ms each) gets
        // 32 ms more.
        const int timeout = answer_ms_ + static_cast<int>(chunk.size()) / 8;
        if (!port_.Write(sent, timeout) ||
            port_.Read(chunk, timeout) != SerialLine::ReadResult::Ok) {
            return Fail();
        }
        // A 0 written holds the line low for the whole character: anything else coming
        // back is not this adapter's echo.
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (sent[i] == kSlotZero && chunk[i] != kSlotZero) return Fail();
        }
        chars = chars.subspan(chunk.size());
    }
    return true;
}

bool PassiveMaster::Touch(std::span<std::uint8_t> bytes) {
    std::vector<std::uint8_t> chars;
    chars.reserve(bytes.size() * 8);
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            // Sends the least significant bit first, one character per bit.
            chars.push_back(((byte >> bit) & 1) != 0 ? kSlotOne : kSlotZero);
        }
    }
    if (!Slots(chars)) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // A bit reads as 1 only when its echo is exactly 0xFF.
            if (chars[i * 8 + static_cast<std::size_t>(bit)] == kSlotOne) {
                byte |= static_cast<std::uint8_t>(1u << bit);
            }
        }
        bytes[i] = byte;
    }
    return true;
}

std::optional<Rom> PassiveMaster::Search(const Rom& path, int last_discrepancy, int& last_zero) {
    Triplets triplets(*this);
    return TraceByTriplets(triplets, path, last_discrepancy, last_zero);
}

}  // namespace platform::onewire
