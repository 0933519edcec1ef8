#pragma once
// A model of the serial line-driver adapter (line_driver_commands.h) on a pseudo-terminal,
// with an emulated 1-Wire line behind it. Single time slots are only answered for an idle
// line (the emulated line works in bytes), which is all the program uses them for.
#include <memory>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/pty_peer.h"

namespace platform::onewire::adapter_models {

class LineDriverModel final : public PtyPeer {
public:
    explicit LineDriverModel(std::shared_ptr<EmulatedLine> line);
    ~LineDriverModel() override;

private:
    void OnReceived(std::span<const std::uint8_t> chars, int baud) override;
    void Command(std::uint8_t command, std::vector<std::uint8_t>& answer);
    void Data(std::uint8_t byte, std::vector<std::uint8_t>& answer);
    void Accelerate(std::vector<std::uint8_t>& answer);

    const std::shared_ptr<EmulatedLine> line_;
    // The chip's state (on the peer's thread only).
    bool timed_ = false;  // the timing byte after power-up has been seen
    bool data_mode_ = false;
    bool escape_ = false;  // 0xE3 seen in data mode
    bool accelerator_ = false;
    std::vector<std::uint8_t> search_;  // accelerator bytes received so far
};

}  // namespace platform::onewire::adapter_models
