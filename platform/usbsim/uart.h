#pragma once
// One UART of the bridge chip: a 16550-style register file (RBR/THR, IER, IIR/FCR, LCR
// with the divisor latch, MCR with internal loopback, LSR, MSR, SCR) in front of the
// chip's receive and transmit buffers, which the USB side fills and empties, and of the
// serial line, which sends and receives characters at the programmed rate.
//
// MCR bit 5 turns on automatic flow control, as on a 16750: the transmitter starts a
// character only while CTS is on, and with RTS set in MCR the UART drops RTS while its
// receive buffer is three quarters full, raising it again once a quarter is left.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/usbsim/bridge_chip.h"
#include "platform/usbsim/line_format.h"
#include "platform/usbsim/serial_transmitter.h"

namespace platform::usbsim {

// The modem status inputs of a UART's connector, driven by its far end.
struct ModemInputs {
    bool cts = false, dsr = false, ri = false, dcd = false;
    bool operator==(const ModemInputs&) const = default;
};

// The modem control outputs as the connector carries them.
struct ModemOutputs {
    bool dtr = false, rts = false;
};

class Uart {
public:
    // Register numbers.
    static constexpr int kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5,
                         kMsr = 6, kScr = 7;

    explicit Uart(int number) : number_(number) {}
    int number() const { return number_; }

    // Register access as the vendor requests make it, with a 16550's side effects.
    std::uint8_t ReadRegister(int reg);
    void WriteRegister(int reg, std::uint8_t value, std::int64_t now_ns);

    // The USB side: bytes to send (no more than TransmitRoom()) and bytes received.
    std::size_t TransmitRoom() const;
    void QueueTransmit(std::span<const std::uint8_t> bytes, std::int64_t now_ns);
    std::vector<std::uint8_t> TakeReceived(std::size_t max_length);
    std::size_t ReceivedCount() const { return rx_.size(); }
    // How many characters, line errors and modem-status changes came from the connector
    // so far: news for the host that time alone can bring.
    std::uint64_t Arrivals() const { return arrivals_; }

    // The line side. AdvanceTo finishes what the line sent by `now_ns`; what leaves the
    // connector goes to `line` (nothing does while the UART loops internally), and
    // `inputs` tells what the far end drives now (for automatic flow control).
    void AdvanceTo(std::int64_t now_ns, const SerialTransmitter::Sink& line,
                   const std::function<ModemInputs()>& inputs = {});
    // Brings the transmitter to the current rate and format at `now_ns`.
    void Sync(std::int64_t now_ns);
    std::optional<std::int64_t> NextEventNs() const;
    void ReceiveFromLine(const LineChar& c);
    void SetModemInputs(const ModemInputs& inputs);
    ModemOutputs Outputs() const;
    LineFormat Format() const;
    // LCR holds the line at space (break).
    bool Breaking() const { return (lcr_ & 0x40) != 0; }

    // Controls that the chip's device registers hold for this UART.
    void SetBaseClock(std::uint32_t hz) { base_hz_ = hz; }
    void SetReceiveEnabled(bool on) { receive_enabled_ = on; }
    void ResetFifos(bool rx, bool tx);

    // The interrupt identification as IIR shows it, and whether an interrupt condition
    // arose since the last call (the status endpoint reports it once).
    std::uint8_t Iir() const;
    bool TakeInterruptReport();

    UartSnapshot Snapshot() const;

private:
    bool Looping() const { return (mcr_ & 0x10) != 0; }
    bool AutoFlow() const { return (mcr_ & 0x20) != 0 && !Looping(); }
    // Follows the receive buffer's level for automatic RTS.
    void TrackReceiveLevel();
    bool DivisorLatch() const { return (lcr_ & 0x80) != 0; }
    bool TransmitHoldingEmpty() const;
    std::uint8_t LineStatus() const;
    std::uint8_t ModemStatus() const;
    void Accept(const LineChar& c);
    void UpdateModemStatus();
    void Raise(std::uint8_t ier_source);
    void TransmitLine(std::int64_t until_ns, const SerialTransmitter::Sink& route,
                      const std::function<ModemInputs()>& inputs);

    const int number_;
    std::uint8_t ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
    std::uint8_t dll_ = 12, dlm_ = 0;  // 9600 bit/s at the default clock
    std::uint32_t base_hz_ = 115200;
    bool receive_enabled_ = true;

    std::deque<std::uint8_t> rx_;
    SerialTransmitter tx_;
    std::optional<std::int64_t> break_due_ns_;  // a break set in LCR reaches the line then

    std::uint8_t line_errors_ = 0;  // LSR bits 1..4 latched until LSR is read
    ModemInputs external_;          // what the far end drives
    ModemInputs lines_;             // what MSR shows (own outputs while looping)
    std::uint8_t msr_delta_ = 0;    // MSR bits 0..3, cleared when MSR is read
    bool thre_pending_ = false;     // transmitter-empty interrupt, cleared by IIR or THR
    bool receive_full_ = false;     // automatic RTS is off
    bool report_pending_ = false;
    std::uint64_t arrivals_ = 0;
};

}  // namespace platform::usbsim
