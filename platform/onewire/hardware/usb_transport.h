#pragma once
// What the USB adapter backend needs of the USB stack, in place of libusb itself: the
// 1-Wire USB bridge chip found and claimed, its vendor control requests, its two bulk
// pipes and its status pipe. The libusb implementation is LibusbTransport; tests put a
// model of the chip here.
#include <cstdint>
#include <span>

namespace platform::onewire {

class UsbTransport {
public:
    enum class Status {
        Ok,
        NotFound,  // no bridge chip on the bus
        NoAccess,  // the user may not open it (device permissions)
        Busy,      // another program has claimed it
        Gone,      // unplugged
        TimedOut,
        Failed,
    };

    virtual ~UsbTransport() = default;

    // Finds the first bridge chip, opens it, detaches a kernel driver bound to it and
    // claims its interface.
    virtual Status Open() = 0;
    virtual void Close() = 0;

    // Vendor request to the device without a data stage.
    virtual Status Control(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           int timeout_ms) = 0;
    // Bytes to the 1-Wire side (bulk out), all or failure.
    virtual Status BulkOut(std::span<const std::uint8_t> bytes, int timeout_ms) = 0;
    // Bytes from the 1-Wire side (bulk in); `got` receives how many came.
    virtual Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got, int timeout_ms) = 0;
    // One status packet (interrupt in); `got` receives its length.
    virtual Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got, int timeout_ms) = 0;
};

}  // namespace platform::onewire
