#pragma once
// The simulated USB-to-serial bridge chip: one USB interface with a bulk IN/OUT endpoint
// pair per UART and an interrupt IN status endpoint, vendor control requests that read and
// write the UARTs' 16550-style registers and the chip's device registers, and serial lines
// whose characters take the time the programmed rate and frame format give them on a
// platform::Clock (worked out lazily from elapsed time at each call; no thread).
//
// Pipes, in endpoint order: UART n has bulk IN endpoint 2n - 1 (0x81, 0x83, 0x85, 0x87) and
// bulk OUT endpoint 2n (0x02, 0x04, 0x06, 0x08); the interrupt status endpoint is 9 (0x89).
// The two-port chip has the same nine endpoints but only UARTs 1 and 3; the endpoints and
// registers of UARTs 2 and 4 stall. Device register 7 bit 0 tells the variants apart.
//
// The chip answers the standard requests GET_DESCRIPTOR (device, configuration),
// SET_CONFIGURATION / GET_CONFIGURATION, SET_INTERFACE (alternate 0), GET_STATUS,
// SET_FEATURE / CLEAR_FEATURE (remote wake-up; CLEAR_FEATURE ENDPOINT_HALT clears a
// stall). Until SET_CONFIGURATION(1) its bulk and interrupt endpoints stall, as a real
// device's do.
//
// Vendor requests (bRequest 0x0E write with bmRequestType 0x40 and no data stage, 0x0D read
// with 0xC0 and a one-byte data stage): wValue high byte = UART number 1..4 (0 = device
// register), wValue low byte = the byte to write, wIndex = the register number (UART 0..7,
// device 0x00..0xFF). Anything else stalls.
//
// The status endpoint delivers a 5-byte packet after an interrupt condition arose on some
// UART (line status error or break, modem status change, received data, transmitter
// empty, each as enabled in that UART's IER): byte i is the IIR of the i-th port (four-port
// chip: UART i + 1; two-port chip: UART 1, then UART 3, then 0x01 0x01), byte 4 is 0.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/usbsim/register_trace.h"
#include "platform/usbsim/test_peer.h"
#include "platform/usbsim/usb_device.h"

namespace platform::usbsim {

enum class ChipVariant { FourPort, TwoPort };

class ChipAccess;
class FarEnd;
class Uart;

namespace chip {
inline constexpr std::uint16_t kVendorId = 0x2F5A;
inline constexpr std::uint16_t kProductIdFourPort = 0x0004;
inline constexpr std::uint16_t kProductIdTwoPort = 0x0002;
inline constexpr std::uint8_t kVendorWriteRequest = 0x0E;
inline constexpr std::uint8_t kVendorReadRequest = 0x0D;
inline constexpr std::uint8_t kStatusEndpoint = 0x89;
inline constexpr std::size_t kStatusPacketBytes = 5;
inline constexpr std::uint16_t kBulkMaxPacket = 64;
inline constexpr std::size_t kFifoBytes = 256;  // each UART's receive and transmit buffer
inline constexpr std::uint8_t kPortCountRegister = 7;

constexpr std::uint8_t BulkInEndpoint(int uart) {
    return static_cast<std::uint8_t>(0x80 | (2 * uart - 1));
}
constexpr std::uint8_t BulkOutEndpoint(int uart) {
    return static_cast<std::uint8_t>(2 * uart);
}
}  // namespace chip

// A UART's registers and line as they stand, read without side effects.
struct UartSnapshot {
    std::uint8_t ier = 0, iir = 0, fcr = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0, scr = 0;
    std::uint8_t dll = 0, dlm = 0;
    std::uint32_t baud = 0;      // 0 while the divisor is 0
    int data_bits = 0;           // 5..8
    bool parity = false;         // LCR bit 3
    int stop_half_bits = 0;      // 2, 3 or 4
    std::size_t rx_pending = 0;  // received bytes not yet fetched over bulk IN
    std::size_t tx_pending = 0;  // bytes not yet sent on the line
};

// Faults a test arms on one endpoint (0 = the control endpoint):
//   Stall    the transfer stalls; a bulk or interrupt endpoint stays halted until
//            CLEAR_FEATURE ENDPOINT_HALT, a control request stalls alone
//   Timeout  the transfer gets no answer and has no effect
//   Short    the transfer ends early: an IN transfer returns the first half of its data
//            (bulk IN keeps the rest for the next transfer), an OUT transfer takes only
//            the first half of its data; a vendor write still takes effect
//   Unplug   the chip is unplugged as the transfer starts; it answers Unplugged
enum class Fault { Stall, Timeout, Short, Unplug };

class BridgeChip final : public UsbDevice {
public:
    explicit BridgeChip(Clock& clock, ChipVariant variant = ChipVariant::FourPort);
    ~BridgeChip() override;
    BridgeChip(const BridgeChip&) = delete;
    BridgeChip& operator=(const BridgeChip&) = delete;

    // UsbDevice
    std::vector<std::uint8_t> DeviceDescriptor() const override;
    std::vector<std::uint8_t> ConfigurationDescriptor() const override;
    TransferResult Control(const SetupPacket& setup,
                           std::span<const std::uint8_t> out_data = {}) override;
    TransferResult BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) override;
    TransferResult BulkIn(std::uint8_t endpoint, std::size_t max_length) override;
    TransferResult InterruptIn(std::uint8_t endpoint, std::size_t max_length) override;
    bool Plugged() const override;
    void SetChangeListener(std::function<void()> listener) override;
    std::optional<std::int64_t> NextEventTick() override;

    // UART numbers present: 1, 2, 3, 4 or 1, 3.
    std::vector<int> Uarts() const;

    // Far ends of a UART's connector. Each call replaces what was attached to the UARTs
    // named (a null-modem cable's other end is left with nothing attached). All return
    // false, or nullptr, for a UART the chip does not have.
    bool DetachFarEnd(int uart);
    // TX to RX, RTS to CTS, DTR to DSR and DCD.
    bool AttachLoopbackPlug(int uart);
    // TX to the other's RX, RTS to the other's CTS, DTR to the other's DSR and DCD.
    bool AttachNullModem(int uart_a, int uart_b);
    std::shared_ptr<TestPeer> AttachTestPeer(int uart);
    // A far end of the caller's making: `make` runs under the chip's lock with the chip's
    // access for far ends and the UART, and must not call back into the chip. False when
    // the chip has no such UART or `make` made nothing.
    using FarEndFactory = std::function<std::shared_ptr<FarEnd>(ChipAccess& chip, Uart& uart)>;
    bool AttachFarEnd(int uart, const FarEndFactory& make);

    // Register accesses served since construction or the last ClearTrace().
    std::vector<RegisterAccess> Trace() const;
    void ClearTrace();

    // Reads without side effects and without a trace entry.
    UartSnapshot PeekUart(int uart);
    std::uint8_t PeekDeviceRegister(std::uint8_t reg) const;
    bool Configured() const;
    bool RemoteWakeupEnabled() const;

    // Arms `fault` for the transfer on `endpoint` that comes after `skip` more transfers
    // there, and for `times` transfers from that one on.
    void InjectFault(std::uint8_t endpoint, Fault fault, int skip = 0, int times = 1);
    // Pulls the plug now: every transfer from now on answers Unplugged.
    void Unplug();

private:
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace platform::usbsim
