// I/O request dispatch routines.
#include "usbqsd/dispatch.h"

#include "usbqsd/devobjs.h"
#include "usbqsd/genutils.h"

namespace usbqsd {

namespace {

NTSTATUS CompleteAtOnce(const char* name, PDEVICE_OBJECT device, PIRP irp) {
    VQ_TRACE("=====> %s(): x%X\n", name, TraceAddress(device));
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = 0;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    VQ_TRACE("<===== %s() NtStatus=x%X\n", name, STATUS_SUCCESS);
    return STATUS_SUCCESS;
}

}  // namespace

#define VQ_COMPLETE_AT_ONCE(routine)                    \
    NTSTATUS routine(PDEVICE_OBJECT device, PIRP irp) { \
        return CompleteAtOnce(#routine, device, irp);   \
    }

VQ_COMPLETE_AT_ONCE(DispatchCreate)
VQ_COMPLETE_AT_ONCE(DispatchClose)
VQ_COMPLETE_AT_ONCE(DispatchRead)
VQ_COMPLETE_AT_ONCE(DispatchWrite)
VQ_COMPLETE_AT_ONCE(DispatchCleanup)
VQ_COMPLETE_AT_ONCE(DispatchQueryInfo)
VQ_COMPLETE_AT_ONCE(DispatchSetInfo)
VQ_COMPLETE_AT_ONCE(DispatchFlushBuffers)
VQ_COMPLETE_AT_ONCE(DispatchDeviceControl)
VQ_COMPLETE_AT_ONCE(DispatchSystemControl)
VQ_COMPLETE_AT_ONCE(DispatchInternalDeviceControl)

#undef VQ_COMPLETE_AT_ONCE

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
    VQ_TRACE("=====> DispatchPower(): x%X\n", TraceAddress(device));
    PoStartNextPowerIrp(irp);
    const FDO_CONTEXT* fdo = FdoContextOf(device);
    if (!fdo->IsFdo) {
        irp->IoStatus.Status = STATUS_SUCCESS;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_SUCCESS;
    }
    IoSkipCurrentIrpStackLocation(irp);
    const NTSTATUS status = PoCallDriver(fdo->TopOfStackDeviceObject, irp);
    VQ_TRACE("<===== DispatchPower() NtStatus=x%X\n", status);
    return status;
}

}  // namespace usbqsd
