// Status path of an adapter. The interrupt transfers and the decoding of line and modem
// status come with the status path; so far the pipe is recorded and follows the first
// open and the last close of the adapter's ports.
#include "usbqsd/intrin.h"

namespace usbqsd {

NTSTATUS usbInitFdoContext(FDO_CONTEXT* fdo, const USBD_PIPE_INFORMATION* pipe) {
    fdo->StatusPipe = pipe->PipeHandle;
    fdo->StatusMaxPacket = pipe->MaximumPacketSize;
    KeInitializeSpinLock(&fdo->StatusLock);
    InitializeListHead(&fdo->StatusPendingList);
    InitializeListHead(&fdo->StatusDoneList);
    fdo->StatusStop = 1;
    fdo->StatusMaxPolls = 1;
    fdo->OpenPortCount = 0;
    fdo->UsbStatusInProgressCount = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StartStatusPipePolling(FDO_CONTEXT* fdo) {
    fdo->StatusStop = 0;
    return STATUS_SUCCESS;
}

NTSTATUS StopStatusPipePolling(FDO_CONTEXT* fdo) {
    fdo->StatusStop = 1;
    return STATUS_SUCCESS;
}

}  // namespace usbqsd
