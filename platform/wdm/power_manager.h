#pragma once
// The power manager of the stand-in for system transitions: it asks every device whether
// the system may enter a state (QUERY_POWER) and, when none refuses, tells every device
// the new system state (SET_POWER). Drivers answer with device power requests of their
// own (PoRequestPowerIrp), which run on the system worker thread.
//
// Going to sleep, children hear before their parents; waking, parents hear first.
#include "platform/wdm/io.h"
#include "platform/wdm/pnp_manager.h"

namespace platform::wdm {

class PowerManager {
public:
    explicit PowerManager(PnpManager& pnp) : pnp_(pnp) {}

    // The query's refusal status when a device refused (nothing set), else the status of
    // the last SET_POWER that failed, else STATUS_SUCCESS. Call at PASSIVE_LEVEL.
    NTSTATUS SetSystemPowerState(SYSTEM_POWER_STATE state);

private:
    NTSTATUS SendToAll(UCHAR minor_function, SYSTEM_POWER_STATE state, bool stop_on_refusal);

    PnpManager& pnp_;
};

}  // namespace platform::wdm
