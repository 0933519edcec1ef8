#pragma once
// The requests the managers of the stand-in address to a device stack: an IRP for the top
// of the stack above a physical device object, with its first stack location made out for
// one major and minor function, as the PnP manager, the power manager and
// PoRequestPowerIrp send them.
#include "platform/wdm/io.h"

namespace platform::wdm {

struct StackIrp {
    PDEVICE_OBJECT top = nullptr;  // referenced; the sender dereferences it when done
    PIRP irp = nullptr;            // status STATUS_NOT_SUPPORTED until a driver answers
};

// Both fields null (and no reference held) when there is no memory for the IRP.
StackIrp AllocateStackIrp(PDEVICE_OBJECT pdo, UCHAR major, UCHAR minor);

// The parameters of a power request: the system state of a wait-wake request, else the
// power type and state.
void SetPowerParameters(IO_STACK_LOCATION& location, UCHAR minor, POWER_STATE_TYPE type,
                        POWER_STATE state);

}  // namespace platform::wdm
