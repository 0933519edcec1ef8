// The VxD device block and its services.
#include "usbqsd/vxdddb.h"

#include "usbqsd/genutils.h"
#include "usbqsd/portfns.h"

namespace usbqsd {

namespace {

// The order of the entries gives the service numbers in vxdddb.h (GetVersion 0, SharePortInfo 1,
// Delay 2). Reordering the table changes which routine a caller's number reaches.
PVXD_SERVICE ServiceTable[] = {VQUSBSR_GetVersion, VQUSBSR_SharePortInfo, VQUSBSR_Delay};

VxD_Desc_Block DeviceBlock;

// The private event VQUSBSR_Delay times out on; nobody signals it.
KEVENT DelayEvent;

// Replaces only the low 16 bits of Eax and keeps the upper bits, then clears Carry to report
// success. For example, Eax 0x12345678 with value 1 becomes 0x12340001.
void SetResult16(PVXD_REGS regs, USHORT value) {
    regs->Eax = (regs->Eax & ~static_cast<ULONG_PTR>(0xFFFF)) | value;
    regs->Carry = FALSE;
}

}  // namespace

// The block is filled from zero on every call. The delay event is initialised before the block is
// added, so a Delay call that comes right after registration finds it ready. The result is
// VMM_Add_DDB's.
BOOLEAN RegisterVxdDdb() {
    RtlZeroMemory(&DeviceBlock, sizeof(DeviceBlock));
    DeviceBlock.DDB_SDK_Version = 0x040A;
    DeviceBlock.DDB_Req_Device_Number = 0x6D53;
    DeviceBlock.DDB_Dev_Major_Version = 4;
    DeviceBlock.DDB_Dev_Minor_Version = 10;
    RtlCopyMemory(DeviceBlock.DDB_Name, "USBQSD\0\0", sizeof(DeviceBlock.DDB_Name));
    DeviceBlock.DDB_Init_Order = 0x80000000;
    DeviceBlock.DDB_Control_Proc = VQUSBSR_ControlProc;
    DeviceBlock.DDB_Service_Table_Ptr = ServiceTable;
    // The count follows the table's length, three entries, so adding a service to the table needs
    // no change here.
    DeviceBlock.DDB_Service_Table_Size = sizeof(ServiceTable) / sizeof(ServiceTable[0]);
    DeviceBlock.DDB_Size = 0x50;
    DeviceBlock.DDB_Reserved1 = 0x52737631;
    DeviceBlock.DDB_Reserved2 = 0x52737632;
    DeviceBlock.DDB_Reserved3 = 0x52737633;
    KeInitializeEvent(&DelayEvent, NotificationEvent, FALSE);
    return VMM_Add_DDB(&DeviceBlock);
}

BOOLEAN UnregisterVxdDdb() {
    return VMM_Remove_DDB(&DeviceBlock);
}

void VQUSBSR_ControlProc(PVXD_REGS regs) {
    regs->Carry = FALSE;
}

void VQUSBSR_GetVersion(PVXD_REGS regs) {
    VQ_TRACE("VQUSBSR_GetVersion()\n");
    SetResult16(regs, 0x0400);
}

void VQUSBSR_SharePortInfo(PVXD_REGS regs) {
    // Eax holds the address of the caller's PORT_INFO record, which receives the function table
    // and the open routine.
    auto* record = reinterpret_cast<PORT_INFO*>(regs->Eax);
    record->PortFunctions = &PortFunctionTable;
    record->OpenInit = wdmPortOpenInit;
    SetResult16(regs, 1);
}

void VQUSBSR_Delay(PVXD_REGS regs) {
    LARGE_INTEGER timeout;
    // A negative value is a relative time-out in 100 ns units, so milliseconds are multiplied by
    // 10000. For example, Eax 250 gives -2,500,000, which is 250 ms. Only the low 32 bits of Eax
    // count.
    timeout.QuadPart = -static_cast<LONGLONG>(regs->Eax & 0xFFFFFFFFu) * 10000;
    // DelayEvent is never signalled, so the wait ends by its time-out. STATUS_TIMEOUT passes
    // NT_SUCCESS, so a normal delay takes the trace branch.
    const NTSTATUS status =
        KeWaitForSingleObject(&DelayEvent, Executive, KernelMode, FALSE, &timeout);
    if (NT_SUCCESS(status)) {
        VQ_TRACE("VQUSBSR_Delay(): KeWaitForSingleObject->SUCCESS  ntStatus=x%X\n", status);
    } else {
        VQ_ERROR("VQUSBSR_Delay(): KeWaitForSingleObject->ERROR  ntStatus=x%X\n", status);
    }
    // The caller always gets 1, whatever the wait returned.
    SetResult16(regs, 1);
}

}  // namespace usbqsd
