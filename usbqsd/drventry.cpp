// Driver entry and unload, and the global state.
#include "usbqsd/drventry.h"

#include "usbqsd/build_info.h"
#include "usbqsd/dispatch.h"
#include "usbqsd/genutils.h"
#include "usbqsd/pnpfns.h"
#include "usbqsd/registry.h"
#include "usbqsd/vxdddb.h"

namespace usbqsd {

LIST_ENTRY FdoList;
USHORT FdoNameCounter;
USHORT LastSlot;
USHORT SlotTable[kSlotCount];

// A missing value or a level above 3 falls back to 0; for example, level 5 gives the flags of
// level 0. DebugFlags is set from the level actually used, and that level is returned.
ULONG ReadDebugLevel() {
    ULONG level = 0;
    if (!VqUsb_GetRegistryDword(kAdapterKey, u"DebugLevel", &level) || level > 3) level = 0;
    DebugFlags = DebugFlagsForLevel(level);
    return level;
}

// The globals are reset explicitly rather than trusted from load. The registry level is then read
// so the traces that follow already use it.
NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
    // The state of a freshly loaded image.
    DebugFlags = DebugFlagsForLevel(0);
    FdoNameCounter = 0;
    LastSlot = 0;
    RtlZeroMemory(SlotTable, sizeof(SlotTable));

    ReadDebugLevel();
    VQ_TRACE("Driver Build: %s %s\n", build::kBuildDate, build::kBuildTime);
    VQ_TRACE("=====> DriverEntry()\nRegistryPath=%wZ\n", registry_path);

    // Every I/O major function gets a routine, and AddDevice is PnPAddDevice.
    driver->DriverUnload = DriverUnload;
    driver->DriverExtension->AddDevice = PnPAddDevice;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_READ] = DispatchRead;
    driver->MajorFunction[IRP_MJ_WRITE] = DispatchWrite;
    driver->MajorFunction[IRP_MJ_QUERY_INFORMATION] = DispatchQueryInfo;
    driver->MajorFunction[IRP_MJ_SET_INFORMATION] = DispatchSetInfo;
    driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = DispatchFlushBuffers;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = DispatchInternalDeviceControl;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
    driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = DispatchSystemControl;
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnP;

    // FdoList must be ready before DriverEntry returns, since adapters are added only after that.
    InitializeListHead(&FdoList);

    NTSTATUS status = STATUS_SUCCESS;
    // A failed registration makes DriverEntry return failure, and a driver whose entry fails is
    // not loaded.
    if (!RegisterVxdDdb()) {
        VQ_ERROR("ERROR: RegisterVxdDdb FAILED.\n");
        status = STATUS_UNSUCCESSFUL;
    }
    VQ_TRACE("<===== DriverEntry() NtStatus=x%X\n", status);
    return status;
}

// Unload only unregisters the VxD device block. A failure is traced and nothing more is done.
void DriverUnload(PDRIVER_OBJECT /*driver*/) {
    if (!UnregisterVxdDdb()) VQ_ERROR("ERROR: UnregisterVxdDdb FAILED.\n");
}

}  // namespace usbqsd
