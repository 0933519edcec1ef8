/*
 * Turns the program's characters into 1-Wire actions on the emulated line and sends back their
 * echoes. The rate each batch was read at picks reset pulse or time slot. Eight ordinary slots
 * make one byte touched on the line, and after a Search ROM byte the next 192 slots go one at a
 * time as search triplets. The slot buffer and the byte and search counters tie this together; a
 * reset pulse and a power-down both clear them.
 */
#include "platform/onewire/hardware/adapter_models/passive_adapter_model.h"

#include "platform/onewire/hardware/passive_adapter_chars.h"

namespace platform::onewire::adapter_models {

using namespace passive_adapter;

namespace {

constexpr double kBitsPerChar = 10;  // start, eight data bits, stop
// What comes back of a read slot in which a device held the line low.
constexpr std::uint8_t kHeldLow = 0xF8;

}  // namespace

PassiveAdapterModel::PassiveAdapterModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing)
    : PtyPeer(timing), line_(std::move(line)), pacer_(timing.Pacing()) {
    Start();
}

PassiveAdapterModel::~PassiveAdapterModel() {
    Stop();
}

// Losing power resets the line and drops a half-gathered byte and any search under way, as a reset
// pulse does.
void PassiveAdapterModel::OnPowerDown() {
    line_->Reset();
    slots_.clear();
    bytes_since_reset_ = 0;
    search_slots_ = 0;
}

void PassiveAdapterModel::OnReceived(std::span<const std::uint8_t> chars, int baud) {
    const AdapterFault fault = Fault();
    if (fault == AdapterFault::Silent) return;
    std::vector<std::uint8_t> echo;
    for (std::uint8_t c : chars) {
        if (fault == AdapterFault::Shorted) {
            echo.push_back(0x00);
        } else if (baud == kResetBaud) {
            ResetPulse(c, echo);
        } else if (baud == kSlotBaud) {
            Slot(c, echo);
        } else {
            echo.push_back(c);  // the line does nothing the devices understand
        }
    }
    if (fault == AdapterFault::Garbage) {
        for (std::uint8_t& c : echo) c = static_cast<std::uint8_t>(c * 7 + 0x35);
    }
    // The wait covers the whole batch: 8 characters at 115200 baud take 10 × 1e6 / 115200 × 8 ≈
    // 694 µs after the pacer's start.
    if (pacer_.On() && baud > 0) {  // each character comes back as it is sent
        pacer_.WaitUntil(pacer_.Start() +
                         kBitsPerChar * 1e6 / baud * static_cast<double>(chars.size()));
    }
    if (!echo.empty()) Send(echo, baud);
}

void PassiveAdapterModel::ResetPulse(std::uint8_t c, std::vector<std::uint8_t>& echo) {
    slots_.clear();
    bytes_since_reset_ = 0;
    search_slots_ = 0;
    // When a device answers the reset, the character comes back with its low five bits cleared;
    // with no answer it comes back unchanged.
    echo.push_back(line_->Reset() ? static_cast<std::uint8_t>(c & 0xE0) : c);
}

void PassiveAdapterModel::Slot(std::uint8_t c, std::vector<std::uint8_t>& echo) {
    if (search_slots_ > 0) {
        SearchSlot(c, echo);
        return;
    }
    // Slot k gives bit k, least significant first; only kSlotOne counts as a 1, any other
    // character as a 0.
    slots_.push_back(c);
    if (slots_.size() < 8) return;
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (slots_[static_cast<std::size_t>(bit)] == kSlotOne)
            out |= static_cast<std::uint8_t>(1u << bit);
    }
    const std::uint8_t in = line_->TouchByte(out);
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t sent = slots_[static_cast<std::size_t>(bit)];
        // A 1 slot that a device pulled low comes back as kHeldLow; 0 slots and undisturbed 1
        // slots echo unchanged.
        echo.push_back(sent != kSlotOne || ((in >> bit) & 1) != 0 ? sent : kHeldLow);
    }
    slots_.clear();
    // Only the first byte after a reset can start a search; its 64 ROM bits take three slots each.
    if (bytes_since_reset_++ == 0 && out == kSearchRom) search_slots_ = 3 * 64;
}

void PassiveAdapterModel::SearchSlot(std::uint8_t c, std::vector<std::uint8_t>& echo) {
    // search_slots_ counts down from 192, so the remainders run 0, 2, 1 for each bit: bit read,
    // complement read, direction written. At zero, Slot gathers bytes again.
    switch (search_slots_-- % 3) {
        case 0:  // the bit
            search_bits_ = line_->SearchBits();
            echo.push_back(search_bits_.id_bit ? c : kHeldLow);
            break;
        case 2:  // its complement
            echo.push_back(search_bits_.complement_bit ? c : kHeldLow);
            break;
        default:  // the branch written
            line_->Triplet(c == kSlotOne);
            echo.push_back(c);
            break;
    }
}

}  // namespace platform::onewire::adapter_models
