#pragma once
// What is plugged into a UART's connector. The chip hands it every character the UART
// puts on the line and asks it for the levels it drives into the UART's modem status
// inputs; a far end that sends on its own runs its line as the chip's time moves.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/usbsim/line_format.h"
#include "platform/usbsim/uart.h"

namespace platform::usbsim {

// How a far end reaches the chip it belongs to: a change runs under the chip's lock with
// the chip brought to the current time before and settled after; a look only locks and
// brings it up to date.
class ChipAccess {
public:
    virtual void Change(const std::function<void(std::int64_t now_ns)>& change) = 0;
    virtual void Look(const std::function<void()>& look) = 0;

protected:
    ~ChipAccess() = default;
};

class FarEnd {
public:
    virtual ~FarEnd() = default;

    // The UART finished sending `c`.
    virtual void Take(const LineChar& c) = 0;
    // The levels on the UART's CTS, DSR, RI and DCD inputs.
    virtual ModemInputs Inputs() const = 0;

    // For far ends with a line of their own: finish what they sent by `now_ns`, follow a
    // change of the UART's format at `now_ns`, and the time of their next character.
    virtual void AdvanceTo(std::int64_t /*now_ns*/) {}
    virtual void Sync(std::int64_t /*now_ns*/) {}
    virtual std::optional<std::int64_t> NextEventNs() const { return std::nullopt; }
    // Another far end took its place: from now on it sends and records nothing.
    virtual void Detach() {}
};

// Nothing attached: what the UART sends is lost, every input is off.
class OpenConnector final : public FarEnd {
public:
    void Take(const LineChar&) override {}
    ModemInputs Inputs() const override { return {}; }
};

// A loopback plug: TX to RX, RTS to CTS, DTR to DSR and DCD.
class LoopbackPlug final : public FarEnd {
public:
    explicit LoopbackPlug(Uart& uart) : uart_(uart) {}
    void Take(const LineChar& c) override { uart_.ReceiveFromLine(c); }
    ModemInputs Inputs() const override;

private:
    Uart& uart_;
};

// One end of a null-modem cable to another UART: TX to its RX, RTS to its CTS, DTR to its
// DSR and DCD.
class NullModemEnd final : public FarEnd {
public:
    explicit NullModemEnd(Uart& other) : other_(other) {}
    void Take(const LineChar& c) override { other_.ReceiveFromLine(c); }
    ModemInputs Inputs() const override;
    // The UART at the other end, so that replacing one end also frees the other.
    int other_uart() const { return other_.number(); }

private:
    Uart& other_;
};

}  // namespace platform::usbsim
