#pragma once
// The serial line-driver adapter (line_driver_chip.h) on a pseudo-terminal, with an
// emulated 1-Wire line behind it. The chip is powered while the program has the port open
// and loses its power when the port is closed with HUPCL (line_driver_chip.h, PowerLoss);
// a pseudo-terminal passes no break. With real timing, an answer comes when the
// characters before it have crossed the serial line at the chip's rate and the 1-Wire work
// behind them is done; the chip takes in the next character while it works on one.
#include <memory>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_driver_chip.h"
#include "platform/onewire/hardware/adapter_models/line_pacer.h"
#include "platform/onewire/hardware/adapter_models/pty_peer.h"

namespace platform::onewire::adapter_models {

class LineDriverModel final : public PtyPeer {
public:
    explicit LineDriverModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing = {});
    ~LineDriverModel() override;

private:
    void OnReceived(std::span<const std::uint8_t> chars, int baud) override;
    void OnPowerDown() override;
    // Sends the answers at `baud` once the pipeline of characters, 1-Wire work and answers
    // is done.
    void Answer(const std::vector<LineDriverChip::Work>& work, int baud);

    LinePacer pacer_;
    LineDriverChip chip_;  // on the peer's thread only
};

}  // namespace platform::onewire::adapter_models
