#pragma once
// A model of the serial line-driver adapter (line_driver_commands.h) on a pseudo-terminal,
// with an emulated 1-Wire line behind it: command and data modes, both 1-Wire speeds,
// the search accelerator, its configuration and UART rates. It is powered while the
// program has the port open and starts afresh (9600 baud) after the port was closed.
// Single time slots are only answered for an idle line (the emulated line works in
// bytes), which is all the program uses them for. With real timing, an answer comes when
// the characters before it have crossed the serial line at the chip's rate and the 1-Wire
// work behind them is done; the chip takes in the next character while it works on one.
#include <map>
#include <memory>
#include <vector>

#include "platform/onewire/emulated/emulated_line.h"
#include "platform/onewire/hardware/adapter_models/line_pacer.h"
#include "platform/onewire/hardware/adapter_models/pty_peer.h"

namespace platform::onewire::adapter_models {

class LineDriverModel final : public PtyPeer {
public:
    explicit LineDriverModel(std::shared_ptr<EmulatedLine> line, ModelTiming timing = {});
    ~LineDriverModel() override;

private:
    // What one character sets off: its answer and the 1-Wire time it takes.
    struct Work {
        std::vector<std::uint8_t> answer;
        std::int64_t bus_us = 0;
    };

    void OnReceived(std::span<const std::uint8_t> chars, int baud) override;
    void OnPowerDown() override;
    void Take(std::uint8_t c, std::vector<std::uint8_t>& answer);
    void Command(std::uint8_t command, std::vector<std::uint8_t>& answer);
    void Configure(std::uint8_t command, std::vector<std::uint8_t>& answer);
    void Data(std::uint8_t byte, std::vector<std::uint8_t>& answer);
    void Accelerate(std::vector<std::uint8_t>& answer);
    // Sends the answers once the pipeline of characters, 1-Wire work and answers is done.
    void Answer(const std::vector<Work>& work, double char_us);

    const std::shared_ptr<EmulatedLine> line_;
    LinePacer pacer_;
    // The chip's state (on the peer's thread only).
    int baud_ = 9600;
    bool timed_ = false;  // the timing byte after power-up has been seen
    bool data_mode_ = false;
    bool escape_ = false;  // 0xE3 seen in data mode
    bool accelerator_ = false;
    BusSpeed speed_ = BusSpeed::Standard;
    std::map<std::uint8_t, std::uint8_t> configuration_;  // parameter bits → value bits
    std::vector<std::uint8_t> search_;  // accelerator bytes received so far
};

}  // namespace platform::onewire::adapter_models
