#pragma once
// The machine the driver's fuzz targets run on: the driver loaded once per process on the
// kernel stand-in (virtual clock, registry in memory), adapters plugged and unplugged per
// input, their ports opened through the serial port manager, and a cursor over the input.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock/virtual_clock.h"
#include "platform/registry/registry_store.h"
#include "usbqsd/machine/driver_machine.h"

namespace usbqsd::fuzzing {

// The input, read front to back; 0 once it has run out.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
    bool Empty() const { return data_.empty(); }
    std::uint8_t Byte();
    std::uint32_t Word();
    // Up to `count` bytes, fewer when the input runs out.
    std::vector<std::uint8_t> Bytes(std::size_t count);

private:
    std::span<const std::uint8_t> data_;
};

class FuzzMachine {
public:
    // The machine of this process.
    static FuzzMachine& Instance();

    platform::VirtualClock& Clock() { return clock_; }
    DriverMachine& Machine() { return *machine_; }
    // The COM names of an adapter's ports, in creation order.
    std::vector<std::string> PortNames(platform::wdm::DeviceNode* adapter) const;

private:
    FuzzMachine();

    platform::VirtualClock clock_;
    std::unique_ptr<platform::registry::RegistryStore> store_;
    std::unique_ptr<DriverMachine> machine_;
};

}  // namespace usbqsd::fuzzing
