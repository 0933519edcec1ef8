#pragma once
// A model of the passive serial adapter (passive_adapter_chars.h) on a pseudo-terminal,
// with an emulated 1-Wire line behind it: a character at 9600 baud is a reset pulse, one
// at 115200 baud a time slot. Slots are gathered into bytes for the line (a byte's echoes
// come once its eighth slot arrived), except during a search, which goes slot by slot.
// The adapter feeds the 1-Wire line's pull-up from DTR and RTS: when the port is closed
// with HUPCL, the line stays low long enough to reset every device on it. With real
// timing, the echoes come when the characters have crossed the serial line at its rate.
#include <memory>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_pacer.h"
#include "platform/onewire/hardware/adapter_models/pty_peer.h"

namespace platform::onewire::adapter_models {

class PassiveAdapterModel final : public PtyPeer {
public:
    explicit PassiveAdapterModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing = {});
    ~PassiveAdapterModel() override;

private:
    void OnReceived(std::span<const std::uint8_t> chars, int baud) override;
    void OnPowerDown() override;
    void ResetPulse(std::uint8_t c, std::vector<std::uint8_t>& echo);
    void Slot(std::uint8_t c, std::vector<std::uint8_t>& echo);
    void SearchSlot(std::uint8_t c, std::vector<std::uint8_t>& echo);

    const std::shared_ptr<EmulatedLine> line_;
    LinePacer pacer_;
    // On the peer's thread only.
    std::vector<std::uint8_t> slots_;  // of the byte under way
    int bytes_since_reset_ = 0;
    int search_slots_ = 0;  // slots of the search still to come
    SearchTriplet search_bits_;
};

}  // namespace platform::onewire::adapter_models
