/*
 * Prints transfer statuses by name and converts setup packets to and from their eight
 * little-endian wire bytes.
 */
#include "platform/usbsim/usb_device.h"

#include <ostream>

namespace platform::usbsim {

std::ostream& operator<<(std::ostream& out, UsbStatus status) {
    switch (status) {
        case UsbStatus::Ok:
            return out << "Ok";
        case UsbStatus::Short:
            return out << "Short";
        case UsbStatus::Nak:
            return out << "Nak";
        case UsbStatus::Stall:
            return out << "Stall";
        case UsbStatus::Timeout:
            return out << "Timeout";
        case UsbStatus::Unplugged:
            return out << "Unplugged";
    }
    // A value outside the enumerators prints as its number.
    return out << "UsbStatus(" << static_cast<int>(status) << ")";
}

// Each 16-bit field goes low byte first: a value of 0x0301 becomes bytes 0x01, 0x03.
std::array<std::uint8_t, 8> SetupPacket::ToBytes() const {
    return {request_type,
            request,
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(index & 0xFF),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8)};
}

SetupPacket SetupPacket::FromBytes(const std::array<std::uint8_t, 8>& bytes) {
    const auto word = [&](int at) {
        // Low byte at `at`, high byte after it: bytes 0x01, 0x03 give 0x0301.
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    return {bytes[0], bytes[1], word(2), word(4), word(6)};
}

}  // namespace platform::usbsim
