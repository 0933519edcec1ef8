#pragma once
// UsbTransport on libusb-1.0: the first 1-Wire USB bridge chip on any bus. A kernel
// driver bound to it (the kernel's own 1-Wire master driver) is detached while the
// adapter is used and left detached, so that it does not search the line between our
// sessions.
#include <memory>

#include "platform/onewire/hardware/usb_transport.h"

struct libusb_context;
struct libusb_device_handle;

namespace platform::onewire {

class LibusbTransport final : public UsbTransport {
public:
    LibusbTransport() = default;
    ~LibusbTransport() override;

    Status Open() override;
    void Close() override;
    Status Control(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   int timeout_ms) override;
    Status BulkOut(std::span<const std::uint8_t> bytes, int timeout_ms) override;
    Status BulkIn(std::span<std::uint8_t> bytes, std::size_t& got, int timeout_ms) override;
    Status ReadStatus(std::span<std::uint8_t> packet, std::size_t& got, int timeout_ms) override;

private:
    Status Transfer(unsigned char endpoint, unsigned char* data, std::size_t length,
                    std::size_t& done, int timeout_ms, bool interrupt);

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

}  // namespace platform::onewire
