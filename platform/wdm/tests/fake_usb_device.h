/*
 * Plays the device side of the simulated USB bus, with one mutex guarding all state so the bus and
 * the test can call it at the same time. The bus calls Control, BulkOut, BulkIn and InterruptIn.
 * Each control request is logged and answered with a descriptor, a register write or read, or a
 * stall. The test side queues IN packets or one-shot statuses per endpoint, limits the OUT bytes
 * taken, schedules control NAKs and pulls the plug, after which every transfer answers Unplugged.
 * It then reads back the sent bytes, the setups and the registers.
 */
#pragma once
// A USB device for the bus tests: one vendor interface with bulk IN 0x81, bulk OUT 0x02 and
// interrupt IN 0x83; vendor requests 0x0E / 0x0D write and read a register file; IN data is
// whatever the test pushes; the OUT endpoint takes as much as the room the test gives.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/usbsim/usb_device.h"

namespace platform::wdm::testing {

class FakeUsbDevice final : public usbsim::UsbDevice {
public:
    static constexpr std::uint8_t kBulkIn = 0x81;
    static constexpr std::uint8_t kBulkOut = 0x02;
    static constexpr std::uint8_t kInterruptIn = 0x83;

    std::vector<std::uint8_t> DeviceDescriptor() const override {
        return {18, 1, 0x10, 0x01, 0, 0, 0, 64, 0x34, 0x12, 0x78, 0x56, 0x00, 0x01, 0, 0, 0, 1};
    }
    std::vector<std::uint8_t> ConfigurationDescriptor() const override {
        // The total length 39 is 9 for the configuration, 9 for the interface and 7 for each of
        // the three endpoints.
        return {9, 2,    39,
                0, 1,    1,
                0, 0xA0, 50,  // configuration 1, remote wake-up
                9, 4,    0,
                0, 3,    0xFF,
                0, 0,    0,  // interface 0, vendor class
                7, 5,    kBulkIn,
                2, 64,   0,
                0,  // bulk IN
                7, 5,    kBulkOut,
                2, 64,   0,
                0,  // bulk OUT
                7, 5,    kInterruptIn,
                3, 8,    0,
                1};  // interrupt IN
    }

    usbsim::TransferResult Control(const usbsim::SetupPacket& setup,
                                   std::span<const std::uint8_t> /*out_data*/) override {
        std::lock_guard lock(mutex_);
        // Each setup is logged before the plug and NAK checks, so Setups() also lists refused
        // requests.
        setups_.push_back(setup);
        if (!plugged_) return Answer(usbsim::UsbStatus::Unplugged);
        if (control_naks_ > 0) {
            // Each NAK uses up one of the counts set by NakControl.
            --control_naks_;
            return Answer(usbsim::UsbStatus::Nak);
        }
        std::vector<std::uint8_t> answer;
        // The key packs bmRequestType in the high byte and bRequest in the low byte: 0x400E is a
        // vendor host-to-device request 0x0E, and 0xC00D is a vendor device-to-host request 0x0D.
        switch (setup.request_type << 8 | setup.request) {
            case 0x8006:  // GET_DESCRIPTOR
                // The high byte of wValue is the descriptor type. Type 1 gets the device
                // descriptor; any other type gets the configuration descriptor.
                answer = (setup.value >> 8) == 1 ? DeviceDescriptor() : ConfigurationDescriptor();
                break;
            case 0x0009:  // SET_CONFIGURATION
            case 0x0201:  // CLEAR_FEATURE (endpoint halt)
            case 0x0003:  // SET_FEATURE (remote wake-up)
                break;
            case 0x400E:
                // The register index comes from wIndex, and only the low byte of wValue is stored.
                registers_[setup.index] = static_cast<std::uint8_t>(setup.value & 0xFF);
                break;
            case 0xC00D:
                // operator[] inserts a 0 for an index never written, so such a read answers 0.
                answer = {registers_[setup.index]};
                break;
            default:
                return Answer(usbsim::UsbStatus::Stall);
        }
        // Answers are cut to the host's wLength. For example, a configuration descriptor read with
        // length 9 returns 9 of its 39 bytes.
        if (answer.size() > setup.length) answer.resize(setup.length);
        return Answer(usbsim::UsbStatus::Ok, answer, answer.size());
    }
    usbsim::TransferResult BulkOut(std::uint8_t, std::span<const std::uint8_t> data) override {
        std::lock_guard lock(mutex_);
        if (!plugged_) return Answer(usbsim::UsbStatus::Unplugged);
        // At most room_ bytes are taken. With no room, a non-empty write NAKs, while a zero-length
        // write succeeds with 0 taken. Room 5 and a write of 8 takes 5, leaves room 0, and the
        // next write NAKs.
        const std::size_t taken = std::min(room_, data.size());
        if (taken == 0 && !data.empty()) return Answer(usbsim::UsbStatus::Nak);
        sent_.insert(sent_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
        room_ -= taken;
        return Answer(usbsim::UsbStatus::Ok, {}, taken);
    }
    usbsim::TransferResult BulkIn(std::uint8_t endpoint, std::size_t max_length) override {
        return TakeIn(endpoint, max_length);
    }
    usbsim::TransferResult InterruptIn(std::uint8_t endpoint, std::size_t max_length) override {
        return TakeIn(endpoint, max_length);
    }
    bool Plugged() const override {
        std::lock_guard lock(mutex_);
        return plugged_;
    }
    // The device reports no changes and no timed events to the bus.
    void SetChangeListener(std::function<void()>) override {}
    std::optional<std::int64_t> NextEventTick() override { return std::nullopt; }

    // Test side.
    void Push(std::uint8_t endpoint, std::vector<std::uint8_t> packet) {
        std::lock_guard lock(mutex_);
        in_[endpoint].push_back(std::move(packet));
    }
    void PushAnswer(std::uint8_t endpoint, usbsim::UsbStatus status) {
        std::lock_guard lock(mutex_);
        in_status_[endpoint] = status;
    }
    // The next `count` control requests are not taken (NAK), without a word to the bus.
    void NakControl(int count) {
        std::lock_guard lock(mutex_);
        control_naks_ = count;
    }
    // Bytes the OUT endpoint takes from now on.
    void SetRoom(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        room_ = bytes;
    }
    void PullPlug() {
        std::lock_guard lock(mutex_);
        plugged_ = false;
    }
    std::vector<std::uint8_t> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<usbsim::SetupPacket> Setups() const {
        std::lock_guard lock(mutex_);
        return setups_;
    }
    std::uint8_t Register(std::uint16_t index) const {
        std::lock_guard lock(mutex_);
        // Uses count and at, so a read from the test side adds no entry, unlike the 0xC00D control
        // read.
        return registers_.count(index) ? registers_.at(index) : 0;
    }

private:
    static usbsim::TransferResult Answer(usbsim::UsbStatus status,
                                         std::vector<std::uint8_t> data = {},
                                         std::size_t length = 0) {
        usbsim::TransferResult result;
        result.status = status;
        result.data = std::move(data);
        result.length = length;
        return result;
    }

    usbsim::TransferResult TakeIn(std::uint8_t endpoint, std::size_t max_length) {
        std::lock_guard lock(mutex_);
        if (!plugged_) return Answer(usbsim::UsbStatus::Unplugged);
        // A status set by PushAnswer comes before any queued data and is used only once.
        if (auto it = in_status_.find(endpoint); it != in_status_.end()) {
            const usbsim::UsbStatus status = it->second;
            in_status_.erase(it);
            return Answer(status);
        }
        auto& queue = in_[endpoint];
        // An endpoint with nothing queued NAKs. operator[] has created its empty queue.
        if (queue.empty()) return Answer(usbsim::UsbStatus::Nak);
        std::vector<std::uint8_t> packet = std::move(queue.front());
        queue.pop_front();
        // A packet longer than max_length is split and the rest goes back to the front. A 10-byte
        // packet read 8 at a time gives 8 bytes, then 2.
        if (packet.size() > max_length) {
            queue.push_front(
                {packet.begin() + static_cast<std::ptrdiff_t>(max_length), packet.end()});
            packet.resize(max_length);
        }
        return Answer(usbsim::UsbStatus::Ok, packet, packet.size());
    }

    mutable std::mutex mutex_;
    bool plugged_ = true;
    // 1 MiB of room until SetRoom changes it.
    std::size_t room_ = 1 << 20;
    int control_naks_ = 0;
    std::vector<std::uint8_t> sent_;
    std::vector<usbsim::SetupPacket> setups_;
    std::map<std::uint16_t, std::uint8_t> registers_;
    // FIFO of IN packets per endpoint, filled by Push.
    std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> in_;
    // One-shot statuses per endpoint, each used up by the next IN transfer there.
    std::map<std::uint8_t, usbsim::UsbStatus> in_status_;
};

}  // namespace platform::wdm::testing
