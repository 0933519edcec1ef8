#pragma once
// The far end behind TestPeer: a line of its own that sends at the UART's rate and format,
// the modem lines the test sets, and a record of what the UART sent.
#include <cstdint>
#include <vector>

#include "platform/usbsim/far_end.h"
#include "platform/usbsim/serial_transmitter.h"
#include "platform/usbsim/test_peer.h"

namespace platform::usbsim {

class TestPeerEnd final : public FarEnd, public TestPeer {
public:
    TestPeerEnd(ChipAccess& chip, Uart& uart) : chip_(chip), uart_(uart) {}

    // Called by the chip under its lock.
    void Take(const LineChar& c) override;
    ModemInputs Inputs() const override { return lines_; }
    void AdvanceTo(std::int64_t now_ns) override;
    void Sync(std::int64_t now_ns) override { tx_.Sync(uart_.Format(), now_ns); }
    std::optional<std::int64_t> NextEventNs() const override { return tx_.NextEventNs(); }
    void Detach() override { attached_ = false; }

    // TestPeer
    void Send(std::span<const std::uint8_t> bytes) override;
    void SendWithParityError(std::uint8_t byte) override;
    void SendWithFramingError(std::uint8_t byte) override;
    void SendBreak() override;
    void SetCts(bool on) override;
    void SetDsr(bool on) override;
    void SetRi(bool on) override;
    void SetDcd(bool on) override;
    bool Dtr() const override;
    bool Rts() const override;
    std::vector<std::uint8_t> Received() const override;
    int BreaksReceived() const override;

private:
    void Queue(const LineChar& c);
    void SetLine(bool ModemInputs::*line, bool on);

    ChipAccess& chip_;
    Uart& uart_;
    SerialTransmitter tx_;
    ModemInputs lines_;
    std::vector<std::uint8_t> received_;
    int breaks_ = 0;
    bool attached_ = true;
};

}  // namespace platform::usbsim
