#pragma once
// Faults armed by a test, per endpoint, counted down transfer by transfer.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim {

class FaultPlan {
public:
    void Arm(std::uint8_t endpoint, Fault fault, int skip, int times);
    // Called once for every transfer on `endpoint`: the fault that hits it, if any.
    std::optional<Fault> Next(std::uint8_t endpoint);

private:
    struct Armed {
        std::uint8_t endpoint;
        Fault fault;
        int skip;
        int times;
    };
    std::vector<Armed> armed_;
};

}  // namespace platform::usbsim
