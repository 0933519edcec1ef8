/*
 * Simulates a USB chip that fuzz input can subvert: it wraps a real simulated chip and takes
 * input-chosen patches to copies of its device and configuration descriptors. On each transfer,
 * Hostile reads one input byte that either lets the real chip answer or forges a status and data
 * from further input. GET_DESCRIPTOR requests for the device or configuration descriptor are
 * served from the patched copies. Once a forged unplug is chosen, every later transfer reports
 * Unplugged and Plugged returns false. The mutex serializes Hostile's input reads and the
 * unplugged flag.
 */
#include "usbqsd/fuzz/hostile_chip.h"

#include <algorithm>

namespace usbqsd::fuzzing {

using platform::usbsim::SetupPacket;
using platform::usbsim::TransferResult;
using platform::usbsim::UsbStatus;

namespace {

// Input bytes below this let the real chip answer.
constexpr std::uint8_t kHostileFrom = 0xC0;
// At most this many descriptor bytes are patched per input.
constexpr std::uint8_t kMaxPatches = 16;

}  // namespace

HostileChip::HostileChip(platform::Clock& clock, platform::usbsim::ChipVariant variant,
                         Input& input)
    : real_(clock, variant),
      device_(real_.DeviceDescriptor()),
      configuration_(real_.ConfigurationDescriptor()),
      input_(input) {
    // The count runs from 0 to 16; for example, a byte of 40 gives 40 % 17 = 6 patches.
    const int patches = input.Byte() % (kMaxPatches + 1);
    for (int i = 0; i < patches; ++i) {
        const std::uint8_t where = input.Byte();
        // The high bit picks the configuration descriptor, and the low seven bits give an offset
        // from 0 to 127. For example, 0x85 patches configuration byte 5.
        std::vector<std::uint8_t>& descriptor = (where & 0x80) != 0 ? configuration_ : device_;
        const std::size_t offset = where & 0x7F;
        const std::uint8_t value = input.Byte();
        if (offset < descriptor.size()) {
            descriptor[offset] = value;
        } else {
            // An offset past the end grows the descriptor, filling every new byte with the value.
            // For example, an 18-byte descriptor patched at offset 20 with 9 becomes 21 bytes,
            // with bytes 18 to 20 all 9.
            descriptor.resize(offset + 1, value);
        }
    }
}

std::vector<std::uint8_t> HostileChip::DeviceDescriptor() const {
    return device_;
}

std::vector<std::uint8_t> HostileChip::ConfigurationDescriptor() const {
    return configuration_;
}

// Returns nothing when the real chip should answer. Otherwise the status is the choice byte modulo
// 6: 0xC3 (195) gives 3, which is Stall. For Ok or Short, an IN transfer gets up to min(next byte,
// max_in) input bytes, fewer if the input runs out. An OUT transfer instead reports min(next byte,
// out_size) bytes accepted, with no data. Other statuses carry no data and length 0.
std::optional<TransferResult> HostileChip::Hostile(std::size_t max_in, std::size_t out_size) {
    std::lock_guard lock(mutex_);
    if (unplugged_) return TransferResult{UsbStatus::Unplugged, {}, 0};
    const std::uint8_t choice = input_.Byte();
    if (choice < kHostileFrom) return std::nullopt;
    static constexpr UsbStatus kStatuses[] = {UsbStatus::Ok,    UsbStatus::Short,
                                              UsbStatus::Nak,   UsbStatus::Stall,
                                              UsbStatus::Timeout, UsbStatus::Unplugged};
    // Input bytes pick from these in turn.
    TransferResult result;
    result.status = kStatuses[choice % std::size(kStatuses)];
    if (result.status == UsbStatus::Unplugged) {
        unplugged_ = true;
        return result;
    }
    if (result.status == UsbStatus::Ok || result.status == UsbStatus::Short) {
        if (max_in > 0) {
            result.data = input_.Bytes(std::min<std::size_t>(input_.Byte(), max_in));
            result.length = result.data.size();
        } else {
            result.length = std::min<std::size_t>(input_.Byte(), out_size);
        }
    }
    return result;
}

TransferResult HostileChip::Control(const SetupPacket& setup,
                                    std::span<const std::uint8_t> out_data) {
    // Descriptors come from the patched copies, as the device's own answer.
    constexpr std::uint8_t kGetDescriptor = 6;
    // Only standard requests (type bits zero) count here. The high byte of value is the descriptor
    // type: 1 is device and 2 is configuration, each cut to the requested length. Other descriptor
    // types go to the real chip without a second hostile choice.
    if (setup.IsIn() && setup.request == kGetDescriptor && (setup.request_type & 0x60) == 0) {
        if (auto hostile = Hostile(setup.length, 0)) return *hostile;
        const std::uint8_t type = static_cast<std::uint8_t>(setup.value >> 8);
        if (type == 1 || type == 2) {
            const std::vector<std::uint8_t>& bytes = type == 1 ? device_ : configuration_;
            TransferResult result;
            result.data.assign(bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::size_t>(bytes.size(), setup.length)));
            result.length = result.data.size();
            return result;
        }
    } else if (auto hostile = Hostile(setup.IsIn() ? setup.length : 0, out_data.size())) {
        return *hostile;
    }
    return real_.Control(setup, out_data);
}

TransferResult HostileChip::BulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
    if (auto hostile = Hostile(0, data.size())) return *hostile;
    return real_.BulkOut(endpoint, data);
}

TransferResult HostileChip::BulkIn(std::uint8_t endpoint, std::size_t max_length) {
    if (auto hostile = Hostile(max_length, 0)) return *hostile;
    return real_.BulkIn(endpoint, max_length);
}

TransferResult HostileChip::InterruptIn(std::uint8_t endpoint, std::size_t max_length) {
    if (auto hostile = Hostile(max_length, 0)) return *hostile;
    return real_.InterruptIn(endpoint, max_length);
}

// False once a forged unplug has happened, or when the real chip is unplugged.
bool HostileChip::Plugged() const {
    std::lock_guard lock(mutex_);
    return !unplugged_ && real_.Plugged();
}

// Plug changes come only from the real chip, so its listener and event timing are forwarded
// unchanged.
void HostileChip::SetChangeListener(std::function<void()> listener) {
    real_.SetChangeListener(std::move(listener));
}

std::optional<std::int64_t> HostileChip::NextEventTick() {
    return real_.NextEventTick();
}

}  // namespace usbqsd::fuzzing
