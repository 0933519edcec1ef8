/*
 * Keeps armed faults in the order they were armed. Each transfer on an endpoint counts them down
 * and fires at most one fault.
 */
#include "platform/usbsim/fault_plan.h"

#include <algorithm>

namespace platform::usbsim {

void FaultPlan::Arm(std::uint8_t endpoint, Fault fault, int skip, int times) {
    // A times of zero or less arms nothing, and a negative skip counts as zero.
    if (times > 0) armed_.push_back({endpoint, fault, std::max(skip, 0), times});
}

std::optional<Fault> FaultPlan::Next(std::uint8_t endpoint) {
    std::optional<Fault> hit;
    // Every matching entry that is still skipping counts down on this transfer, even after an
    // earlier entry has hit. Only the first ready entry fires and spends one use.
    for (Armed& armed : armed_) {
        if (armed.endpoint != endpoint) continue;
        if (armed.skip > 0) {
            --armed.skip;
        } else if (!hit) {
            hit = armed.fault;
            --armed.times;
        }
    }
    std::erase_if(armed_, [](const Armed& armed) { return armed.times == 0; });
    return hit;
}

}  // namespace platform::usbsim
