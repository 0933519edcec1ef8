#pragma once
// A USB device as the host side sees it on the wire: its descriptors, control transfers on
// endpoint 0, and bulk and interrupt transfers on the other endpoints. The USB bus glue of
// the kernel stand-in turns the driver's URBs into these calls; the simulated bridge chip
// (bridge_chip.h) is the device behind them.
//
// Transfers never block. An IN endpoint with nothing to send answers Nak, an OUT endpoint
// that has no room answers Nak too (or takes part of the data); the caller retries when the
// device has changed (the change listener) or when time has moved on (NextEventTick()).
// Every call is thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace platform::usbsim {

enum class UsbStatus {
    Ok,         // done; IN: `data` holds what the device sent; OUT: `length` bytes taken
    Short,      // the device ended the transfer early: IN data or accepted OUT bytes fall
                // short of what the transfer asked for (a fault the tests inject)
    Nak,        // nothing to send yet (IN) or no room yet (OUT); nothing moved, retry later
    Stall,      // the endpoint is halted, or the device refused the control request
    Timeout,    // the device did not answer; nothing moved
    Unplugged,  // the device is gone; every later transfer answers the same
};

// The status by name, for messages.
std::ostream& operator<<(std::ostream& out, UsbStatus status);

// The 8-byte setup packet of a control transfer, fields in wire order (little endian).
struct SetupPacket {
    std::uint8_t request_type = 0;  // bmRequestType; bit 7 set = device to host (IN)
    std::uint8_t request = 0;       // bRequest
    std::uint16_t value = 0;        // wValue
    std::uint16_t index = 0;        // wIndex
    std::uint16_t length = 0;       // wLength: size of the data stage

    bool IsIn() const { return (request_type & 0x80) != 0; }
    std::array<std::uint8_t, 8> ToBytes() const;
    static SetupPacket FromBytes(const std::array<std::uint8_t, 8>& bytes);
    bool operator==(const SetupPacket&) const = default;
};

struct TransferResult {
    UsbStatus status = UsbStatus::Ok;
    std::vector<std::uint8_t> data;  // IN transfers: the bytes the device sent
    std::size_t length = 0;          // bytes moved: data.size() for IN, bytes taken for OUT
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    // The 18-byte device descriptor and the whole configuration descriptor (configuration,
    // interface and endpoint descriptors, wTotalLength bytes). The same bytes answer
    // GET_DESCRIPTOR control requests.
    virtual std::vector<std::uint8_t> DeviceDescriptor() const = 0;
    virtual std::vector<std::uint8_t> ConfigurationDescriptor() const = 0;

    // A control transfer on endpoint 0. IN requests return at most `setup.length` bytes in
    // `data`; OUT requests take their data stage from `out_data` (setup.length bytes).
    virtual TransferResult Control(const SetupPacket& setup,
                                   std::span<const std::uint8_t> out_data = {}) = 0;
    // Bulk OUT on `endpoint` (address without bit 7): takes as much of `data` as fits now;
    // Ok with `length` < data.size() means the rest was not taken and must be sent again.
    virtual TransferResult BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) = 0;
    // Bulk IN on `endpoint` (address with bit 7): up to `max_length` bytes available now, or
    // Nak when there are none.
    virtual TransferResult BulkIn(std::uint8_t endpoint, std::size_t max_length) = 0;
    // Interrupt IN on `endpoint` (address with bit 7): one packet, or Nak.
    virtual TransferResult InterruptIn(std::uint8_t endpoint, std::size_t max_length) = 0;

    // False once the device has been unplugged.
    virtual bool Plugged() const = 0;

    // Called after any call that may change what the endpoints answer or when: control and
    // OUT transfers, and every change made from outside (far ends, faults, unplug). The IN
    // transfers and the queries never call it. It runs in the thread that made the change,
    // with no device lock held; it should only wake the caller's pump. Empty = none.
    virtual void SetChangeListener(std::function<void()> listener) = 0;
    // The tick (platform::Clock::TickMs) at which the device's state next changes by time
    // alone (a character finishes on a serial line), or nullopt when nothing is under way.
    // A pump with IN transfers outstanding sleeps until then or until the listener fires.
    virtual std::optional<std::int64_t> NextEventTick() = 0;
};

}  // namespace platform::usbsim
