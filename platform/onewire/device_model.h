#pragma once
// A device on the emulated 1-Wire line. The line itself answers reset/presence and the
// ROM-level commands (search, read ROM, match ROM, skip ROM and their overdrive forms);
// once a device is selected, every further byte of the transaction goes to that device's
// TouchByte.
#include <array>
#include <cstdint>
#include <string>

#include "platform/onewire/bus_speed.h"

namespace platform::onewire {

using Rom = std::array<std::uint8_t, 8>;  // family code first, CRC last

class DeviceModel {
public:
    virtual ~DeviceModel() = default;

    virtual const Rom& RomCode() const = 0;
    // A reset pulse on the line ends whatever transaction the device was in.
    virtual void OnReset() = 0;
    // The device was selected by a ROM command; the function command comes next.
    virtual void OnSelected() = 0;
    // One byte time slot group: the master sends `out` (0xFF to read) and sees the
    // wired-AND of what it sent and what the device drives.
    virtual std::uint8_t TouchByte(std::uint8_t out) = 0;

    // Whether the device takes the overdrive ROM commands. One that does not ignores
    // them (they are unknown commands to it) and never leaves standard speed.
    virtual bool SupportsOverdrive() const { return false; }
    // The line tells the device the speed it runs at from now on: overdrive after an
    // overdrive ROM command, standard after a reset at standard speed.
    virtual void OnSpeed(BusSpeed) {}
    // Why the device could not keep its state where it keeps it between runs (the file
    // and the system's reason), for the user; empty when it could or keeps none.
    virtual std::string StateNotice() const { return {}; }
};

}  // namespace platform::onewire
