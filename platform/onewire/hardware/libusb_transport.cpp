/*
 * Implements the USB transport on libusb. Open makes a private libusb context, takes the first
 * device whose descriptor carries the bridge's vendor and product ids, detaches any active kernel
 * driver from the interface, claims it and selects the alternate setting. Close undoes this and
 * may be called any number of times. Control sends vendor requests to the device with no data
 * stage. The bulk and status calls share Transfer, which uses an interrupt transfer only for the
 * status endpoint, and StatusOf maps libusb's error codes to transport statuses.
 */
#include "platform/onewire/hardware/libusb_transport.h"

#include <libusb.h>

#include <vector>

#include "platform/onewire/hardware/usb_bridge_commands.h"

namespace platform::onewire {
namespace {

using namespace usb_bridge;

// Only these five libusb codes get a status of their own; any other negative code becomes Failed.
UsbTransport::Status StatusOf(int error) {
    switch (error) {
        case LIBUSB_SUCCESS:
            return UsbTransport::Status::Ok;
        case LIBUSB_ERROR_ACCESS:
            return UsbTransport::Status::NoAccess;
        case LIBUSB_ERROR_BUSY:
            return UsbTransport::Status::Busy;
        case LIBUSB_ERROR_NO_DEVICE:
            return UsbTransport::Status::Gone;
        case LIBUSB_ERROR_NOT_FOUND:
            return UsbTransport::Status::NotFound;
        case LIBUSB_ERROR_TIMEOUT:
            return UsbTransport::Status::TimedOut;
        default:
            return UsbTransport::Status::Failed;
    }
}

// The first bridge chip on the bus, referenced; null when there is none.
libusb_device* FindBridge(libusb_context* context) {
    libusb_device** list = nullptr;
    // A negative count (a libusb error) skips the loop, so null is returned.
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < count && found == nullptr; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS &&
            descriptor.idVendor == kVendorId && descriptor.idProduct == kProductId) {
            // The extra reference keeps the device valid after the list is freed with its
            // references dropped; Open drops it once libusb_open has run.
            found = libusb_ref_device(list[i]);
        }
    }
    if (list != nullptr) libusb_free_device_list(list, 1);
    return found;
}

}  // namespace

LibusbTransport::~LibusbTransport() {
    Close();
}

UsbTransport::Status LibusbTransport::Open() {
    // Closing first lets a repeated Open free the earlier handle and context instead of leaking
    // them.
    Close();
    if (libusb_init(&context_) != LIBUSB_SUCCESS) {
        // Cleared so that Close does not call libusb_exit on a context that was never made.
        context_ = nullptr;
        return Status::Failed;
    }
    libusb_device* device = FindBridge(context_);
    // The context stays open here; Close or the destructor frees it.
    if (device == nullptr) return Status::NotFound;
    int result = libusb_open(device, &handle_);
    libusb_unref_device(device);
    if (result != LIBUSB_SUCCESS) {
        handle_ = nullptr;
        return StatusOf(result);
    }
    // Only a return of 1 means a driver is bound; otherwise result still holds the open's success
    // and claiming goes on.
    if (libusb_kernel_driver_active(handle_, kInterface) == 1) {
        result = libusb_detach_kernel_driver(handle_, kInterface);
    }
    if (result == LIBUSB_SUCCESS) result = libusb_claim_interface(handle_, kInterface);
    if (result == LIBUSB_SUCCESS) {
        result = libusb_set_interface_alt_setting(handle_, kInterface, kAltSetting);
    }
    // On any failure after opening, the handle is dropped, so later calls answer Failed at once.
    if (result != LIBUSB_SUCCESS) {
        libusb_close(handle_);
        handle_ = nullptr;
    }
    return StatusOf(result);
}

void LibusbTransport::Close() {
    if (handle_ != nullptr) {
        // The kernel driver is not reattached after the interface is released.
        libusb_release_interface(handle_, kInterface);
        libusb_close(handle_);
        handle_ = nullptr;
    }
    if (context_ != nullptr) {
        libusb_exit(context_);
        context_ = nullptr;
    }
}

UsbTransport::Status LibusbTransport::Control(std::uint8_t request, std::uint16_t value,
                                              std::uint16_t index, int timeout_ms) {
    if (handle_ == nullptr) return Status::Failed;
    const int result = libusb_control_transfer(
        handle_,
        static_cast<std::uint8_t>(static_cast<int>(LIBUSB_ENDPOINT_OUT) |
                                  static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                  static_cast<int>(LIBUSB_RECIPIENT_DEVICE)),
        request, value, index, nullptr, 0, static_cast<unsigned int>(timeout_ms));
    // On success libusb returns the byte count, which is 0 here, so any non-negative result means
    // Ok.
    return result < 0 ? StatusOf(result) : Status::Ok;
}

UsbTransport::Status LibusbTransport::BulkOut(std::span<const std::uint8_t> bytes, int timeout_ms) {
    std::vector<unsigned char> data(bytes.begin(), bytes.end());
    std::size_t done = 0;
    const Status status =
        Transfer(kBulkOutEndpoint, data.data(), data.size(), done, timeout_ms, false);
    // A short write without a libusb error also counts as Failed: for example, 32 of 64 bytes sent
    // turns Ok into Failed.
    return status == Status::Ok && done != data.size() ? Status::Failed : status;
}

UsbTransport::Status LibusbTransport::BulkIn(std::span<std::uint8_t> bytes, std::size_t& got,
                                             int timeout_ms) {
    return Transfer(kBulkInEndpoint, bytes.data(), bytes.size(), got, timeout_ms, false);
}

UsbTransport::Status LibusbTransport::ReadStatus(std::span<std::uint8_t> packet, std::size_t& got,
                                                 int timeout_ms) {
    return Transfer(kStatusEndpoint, packet.data(), packet.size(), got, timeout_ms, true);
}

UsbTransport::Status LibusbTransport::Transfer(unsigned char endpoint, unsigned char* data,
                                               std::size_t length, std::size_t& done,
                                               int timeout_ms, bool interrupt) {
    done = 0;
    if (handle_ == nullptr) return Status::Failed;
    int transferred = 0;
    const int result =
        interrupt ? libusb_interrupt_transfer(handle_, endpoint, data, static_cast<int>(length),
                                              &transferred, static_cast<unsigned int>(timeout_ms))
                  : libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length),
                                         &transferred, static_cast<unsigned int>(timeout_ms));
    // Bytes moved before a time-out are reported in done alongside TimedOut.
    done = static_cast<std::size_t>(transferred);
    return StatusOf(result);
}

}  // namespace platform::onewire
