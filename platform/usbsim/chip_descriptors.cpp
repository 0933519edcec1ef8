/*
 * Builds the chip's device and configuration descriptors as byte vectors in USB standard layout.
 * Two helpers append 16-bit fields low byte first and append seven-byte endpoint descriptors. Each
 * builder returns a fresh vector, and no state is shared between them.
 */
#include "platform/usbsim/chip_descriptors.h"

namespace platform::usbsim {

namespace {
constexpr int kUartSlots = 4;
constexpr std::uint8_t kStatusMaxPacket = 8;
constexpr std::uint8_t kStatusIntervalMs = 1;

// USB descriptors store multi-byte fields low byte first, so 0x0200 becomes the bytes 00 02.
void PutWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

void PutEndpoint(std::vector<std::uint8_t>& out, std::uint8_t address, std::uint8_t type,
                 std::uint16_t max_packet, std::uint8_t interval) {
    // bLength 7 and descriptor type 5 (endpoint), then the address and the attributes byte.
    out.insert(out.end(), {7, 0x05, address, type});
    PutWord(out, max_packet);
    out.push_back(interval);
}
}  // namespace

std::vector<std::uint8_t> BuildDeviceDescriptor(ChipVariant variant) {
    // bLength 18 and descriptor type 1 (device).
    std::vector<std::uint8_t> d = {18, 0x01};
    PutWord(d, 0x0200);       // bcdUSB
    d.insert(d.end(), 3, 0);  // class, subclass, protocol: per interface
    d.push_back(64);          // bMaxPacketSize0
    PutWord(d, chip::kVendorId);
    PutWord(d,
            variant == ChipVariant::FourPort ? chip::kProductIdFourPort : chip::kProductIdTwoPort);
    PutWord(d, 0x0100);       // bcdDevice
    d.insert(d.end(), 3, 0);  // no string descriptors
    d.push_back(1);           // bNumConfigurations
    return d;
}

std::vector<std::uint8_t> BuildConfigurationDescriptor() {
    // With four slots this gives 9 endpoints, so wTotalLength is 9 + 9 + 7 * 9 = 81 bytes: the
    // configuration, the interface and the nine endpoint descriptors.
    constexpr int kEndpoints = 2 * kUartSlots + 1;
    constexpr std::uint16_t kTotal = 9 + 9 + 7 * kEndpoints;
    std::vector<std::uint8_t> d = {9, 0x02};
    PutWord(d, kTotal);
    d.insert(d.end(), {1, 1, 0, 0xA0, 50});  // 1 interface, value 1, bus powered with
                                             // remote wake-up, 100 mA
    d.insert(d.end(), {9, 0x04, 0, 0, kEndpoints, 0xFF, 0, 0, 0});
    // The interface descriptor above (type 4, class 0xFF) must be followed by exactly kEndpoints
    // endpoint descriptors to match kTotal. Each slot adds its bulk IN and then its bulk OUT
    // endpoint, both with attributes 2 (bulk).
    for (int uart = 1; uart <= kUartSlots; ++uart) {
        PutEndpoint(d, chip::BulkInEndpoint(uart), 0x02, chip::kBulkMaxPacket, 0);
        PutEndpoint(d, chip::BulkOutEndpoint(uart), 0x02, chip::kBulkMaxPacket, 0);
    }
    // Attributes 3 mark an interrupt endpoint, which is polled every kStatusIntervalMs.
    PutEndpoint(d, chip::kStatusEndpoint, 0x03, kStatusMaxPacket, kStatusIntervalMs);
    return d;
}

}  // namespace platform::usbsim
