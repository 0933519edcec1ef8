#pragma once
// Adapter type 1: the serial line-driver adapter (line_driver_commands.h) on a serial
// port. Resets and mode switches go in command mode, bytes in data mode, and the search
// runs in one exchange with the chip's search accelerator.
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/serial_line.h"

namespace platform::onewire {

class LineDriverMaster final : public LineMaster {
public:
    // `answer_ms`: how long the chip may take to start answering.
    LineDriverMaster(platform::Clock& clock, int answer_ms) : port_(clock), answer_ms_(answer_ms) {}

    // Opens the port and brings the chip up: break, then its line timing, checked by the
    // chip's answers. Ok, or what went wrong with the port; Failed also when the chip
    // does not answer as it should.
    SerialLine::Status BringUp(const std::filesystem::path& device);

    LineReset Reset() override;
    bool Touch(std::span<std::uint8_t> bytes) override;
    std::optional<Rom> Search(const Rom& path, int last_discrepancy, int& last_zero) override;

private:
    enum class Answer { Right, Wrong, None };
    Answer Configure();
    int TimeoutFor(std::size_t bytes) const;
    // Switches the chip to the mode wanted, by putting the switch before what follows.
    void Mode(std::vector<std::uint8_t>& out, bool data);
    // Sends `out`, then reads `answer.size()` answer bytes.
    bool Exchange(const std::vector<std::uint8_t>& out, std::span<std::uint8_t> answer);

    SerialLine port_;
    const int answer_ms_;
    bool data_mode_ = false;
};

}  // namespace platform::onewire
