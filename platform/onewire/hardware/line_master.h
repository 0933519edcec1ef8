#pragma once
// The master's end of a 1-Wire line reached through a real adapter. Every call ends
// within its time-out; when the adapter does not answer, answers garbage or goes away,
// the call fails and Failed() stays true: the adapter must be brought up again.
//
// Resets, time slots and searches run at the speed last set (standard at first).
#include <cstdint>
#include <optional>
#include <span>

#include "platform/onewire/bus_speed.h"
#include "platform/onewire/device_model.h"

namespace platform::onewire {

enum class LineReset { Presence, NoPresence, Shorted, AdapterFailed };

class LineMaster {
public:
    virtual ~LineMaster() = default;

    virtual LineReset Reset() = 0;
    // Eight time slots per byte, in place: each byte sent (0xFF to read) becomes what the
    // line showed. False when the adapter failed.
    virtual bool Touch(std::span<std::uint8_t> bytes) = 0;
    // One pass of Search ROM, as SearchPass (rom_search.h) describes it: reset, command
    // and 64 positions, taking PreferredBranch(path, last_discrepancy, bit) where devices
    // disagree. Nothing when no device answers or the adapter failed.
    virtual std::optional<Rom> Search(const Rom& path, int last_discrepancy, int& last_zero) = 0;
    // Whether the adapter runs the line at overdrive speed too.
    virtual bool HasOverdrive() const { return false; }
    // The speed of what follows; nothing happens on the line. False for a speed the
    // adapter does not have, or when the adapter failed; the speed then stays.
    virtual bool SetSpeed(BusSpeed speed) { return speed == BusSpeed::Standard; }
    // Whether an adapter kept from an earlier session is still there and answering.
    virtual bool Alive() = 0;

    bool Failed() const { return failed_; }

protected:
    // Marks the adapter as failed; returns false for the caller to pass on.
    bool Fail() {
        failed_ = true;
        return false;
    }

private:
    bool failed_ = false;
};

}  // namespace platform::onewire
