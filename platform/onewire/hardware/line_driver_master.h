#pragma once
// Adapter type 1: the serial line-driver adapter (line_driver_commands.h) on a serial
// port. Resets and mode switches go in command mode, bytes in data mode, and the search
// runs in one exchange with the chip's search accelerator. The chip is set up at 9600
// baud and then switched, with the port, to a faster rate when asked to.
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
    LineDriverMaster(platform::Clock& clock, int answer_ms)
        : clock_(clock), port_(clock), answer_ms_(answer_ms) {}

    // Opens the port and brings the chip up at 9600 baud: break, then its line timing,
    // checked by the chip's answers. Then, for a `baud` above 9600, chip and port go over
    // to the fastest rate up to `baud` that the port takes, checked by reading the chip's
    // rate back; at any sign of trouble (no answer, a wrong one, framing errors) both go
    // back to 9600 (a break, and if the chip still does not answer there, the port is
    // closed for a moment to power the adapter down). Ok, or what went wrong with the
    // port; Failed also when the chip does not answer as it should at 9600.
    SerialLine::Status BringUp(const std::filesystem::path& device, int baud);
    // The rate chip and port run at.
    int Baud() const { return port_.Baud(); }
    // The chip failed (no answer or a wrong one, not the port) while running faster than
    // 9600.
    bool TroubleAtSpeed() const { return trouble_at_speed_; }

    LineReset Reset() override;
    bool Touch(std::span<std::uint8_t> bytes) override;
    std::optional<Rom> Search(const Rom& path, int last_discrepancy, int& last_zero) override;
    bool HasOverdrive() const override { return true; }
    bool SetSpeed(BusSpeed speed) override;
    // Reads the chip's rate back.
    bool Alive() override;

private:
    enum class Answer { Right, Wrong, None };
    // The first answer may take `extra_ms` longer than usual.
    Answer Configure(int extra_ms = 0);
    // Both tries of Configure.
    bool ConfigureAtStart(int extra_ms);
    // How much later than usual the first answer after the port's latest rate setting
    // may come.
    int NewRateMs() const;
    // Chip and port to `baud`; false at any sign of trouble.
    bool SwitchRate(int baud);
    // Whether the chip tells the rate the port runs at; its answer may take `extra_ms`
    // longer than usual.
    bool RateReadBack(int extra_ms = 0);
    // Back to 9600 after a rate switch went wrong.
    bool BackToStart();
    int TimeoutFor(std::size_t bytes) const;
    // Switches the chip to the mode wanted, by putting the switch before what follows.
    void Mode(std::vector<std::uint8_t>& out, bool data);
    // The speed bits of the chip's next communication command.
    std::uint8_t SpeedBits() const;
    // Sends `out`, then reads `answer.size()` answer bytes.
    bool Exchange(const std::vector<std::uint8_t>& out, std::span<std::uint8_t> answer);
    // Fails the adapter because of a wrong answer.
    bool WrongAnswer();

    platform::Clock& clock_;
    SerialLine port_;
    const int answer_ms_;
    std::filesystem::path device_;
    bool data_mode_ = false;
    BusSpeed speed_ = BusSpeed::Standard;
    BusSpeed chip_speed_ = BusSpeed::Standard;  // of the chip's data mode
    bool trouble_at_speed_ = false;
};

}  // namespace platform::onewire
