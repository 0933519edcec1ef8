#pragma once
// Adapter type 5: the passive serial adapter (passive_adapter_chars.h) on a serial port.
// The rate changes with every reset; the search runs bit by bit, and only at standard
// speed.
#include <filesystem>

#include "platform/clock/clock.h"
#include "platform/onewire/hardware/line_master.h"
#include "platform/onewire/hardware/serial_line.h"

namespace platform::onewire {

class PassiveMaster final : public LineMaster {
public:
    // `answer_ms`: how long the echo of a character may take to start coming back.
    PassiveMaster(platform::Clock& clock, int answer_ms) : port_(clock), answer_ms_(answer_ms) {}

    // Opens the port and checks with a reset that characters come back (the adapter is
    // there).
    SerialLine::Status BringUp(const std::filesystem::path& device);

    LineReset Reset() override;
    bool Touch(std::span<std::uint8_t> bytes) override;
    std::optional<Rom> Search(const Rom& path, int last_discrepancy, int& last_zero) override;
    bool Alive() override { return !Failed() && !port_.HungUp(); }

private:
    class Triplets;

    // Sends slot characters and reads their echoes in place, at the slot rate.
    bool Slots(std::span<std::uint8_t> chars);

    SerialLine port_;
    const int answer_ms_;
};

}  // namespace platform::onewire
