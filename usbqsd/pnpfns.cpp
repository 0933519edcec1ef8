// Plug and play of the adapter and of its ports.
#include "usbqsd/pnpfns.h"

#include "usbqsd/devobjs.h"
#include "usbqsd/drventry.h"
#include "usbqsd/genutils.h"
#include "usbqsd/usbfns.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

namespace {

// Same text as kPortHardwareId, under which DriverMachine installs the port devices in class
// "Ports"; AnswerQueryId returns it for both the device ID and the hardware IDs.
constexpr WCHAR kHardwareId[] = u"VELQUIN\\QUAD_SERIAL_INTERFACE";
constexpr WCHAR kDeviceDescription[] = u"High-Speed USB Serial(COM) Port";
constexpr WCHAR kDeviceLocation[] = u"on USB bus";
// The bus type the ports report: the GUID of the Ports device class.
constexpr GUID kBusTypeGuid = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// ---------------------------------------------------------------------------------------
// Adapter (FDO).

NTSTATUS PassDown(FDO_CONTEXT* fdo, PIRP irp) {
    // Skipping hands this stack location to the lower driver unchanged, and the caller gets the
    // lower driver's status.
    IoSkipCurrentIrpStackLocation(irp);
    return IofCallDriver(fdo->TopOfStackDeviceObject, irp);
}

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
    // Only Status is set; Information keeps whatever the handler put there, such as a pool block
    // answering a query.
    irp->IoStatus.Status = status;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Asks the bus driver for the adapter's capabilities, into DeviceCaps.
NTSTATUS GetDeviceCapabilities(FDO_CONTEXT* fdo) {
    // The block is zeroed and its size and version are preset before the query, because the bus
    // driver fills in only what it reports; PdoDispatchPnP later copies this block into each
    // port's capabilities.
    RtlZeroMemory(&fdo->DeviceCaps, sizeof(fdo->DeviceCaps));
    fdo->DeviceCaps.Size = sizeof(DEVICE_CAPABILITIES);
    fdo->DeviceCaps.Version = 1;
    fdo->DeviceCaps.Address = 0xFFFFFFFF;
    fdo->DeviceCaps.UINumber = 0xFFFFFFFF;
    PIRP irp = IoAllocateIrp(fdo->TopOfStackDeviceObject->StackSize, FALSE);
    if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_CAPABILITIES;
    next->Parameters.DeviceCapabilities.Capabilities = &fdo->DeviceCaps;
    // A plug and play request built by a driver must start with STATUS_NOT_SUPPORTED, so that a
    // stack that ignores the query can be told apart from one that answers it.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    const NTSTATUS status = CallDriverSync(fdo->TopOfStackDeviceObject, irp);
    // The request belongs to this driver, so it is freed here rather than completed to a caller.
    IoFreeIrp(irp);
    return status;
}

// Brings a started adapter up: capabilities, configuration, port count, ports, remote
// wake-up.
NTSTATUS StartAdapter(FDO_CONTEXT* fdo) {
    // Capabilities are fetched first, so DeviceCaps is filled before CreatePDOs makes ports that
    // copy it.
    NTSTATUS status = GetDeviceCapabilities(fdo);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("GetDeviceCapabilities() Failed, ntStatus = 0x%08 \n", status);
        return status;
    }
    status = usbInit(fdo);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR usbInit() FAILED. NtStatus=x%X\n", status);
        return status;
    }
    UCHAR ports = 0;
    // A failed register read is only logged: NumPorts keeps its earlier value and the ports are
    // still created. A value with PORT_COUNT_FOUR set gives 4 ports; any other value gives 2.
    status = MyReadAppRegister_Parent(fdo, kPortCountRegister, &ports);
    if (NT_SUCCESS(status)) {
        fdo->NumPorts = (ports & PORT_COUNT_FOUR) != 0 ? 4 : 2;
        VQ_TRACE("COMPOUND DEVICE WITH %0d SERIAL PORTS", fdo->NumPorts);
    } else {
        VQ_ERROR("MyReadAppRegister_Parent(): FAILED. ntStatus=x%X\n", status);
    }
    status = CreatePDOs(fdo);
    if (!NT_SUCCESS(status)) return status;
    // Invalidating the bus relations makes plug and play query them again, and AnswerBusRelations
    // then reports the ports just created.
    IoInvalidateDeviceRelations(fdo->PhysicalDeviceObject, BusRelations);
    // A failure here fails the start even though the ports already exist.
    status = RemoteSetFeature(fdo);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("IRP_MN_START_DEVICE() RemoteSetFeature Failed, ntStatus = 0x%08 \n", status);
        return status;
    }
    return STATUS_SUCCESS;
}

// Adds the ports to the bus relations collected so far.
NTSTATUS AnswerBusRelations(FDO_CONTEXT* fdo, PIRP irp) {
    // A driver above may already have put a relations list in Information; its entries are kept
    // ahead of the ports, and the old block is freed once they are copied.
    auto* old_list = reinterpret_cast<PDEVICE_RELATIONS>(irp->IoStatus.Information);
    const ULONG old_count = old_list != nullptr ? old_list->Count : 0;
    // The list mutex is held from sizing to filling, so the port list cannot change between the
    // two.
    ExAcquireFastMutex(&fdo->PdoListMutex);
    // Room for the old entries, NumPDOs ports and one more slot: 0 old entries and 4 ports give 5
    // slots, and Count records only the slots filled.
    const SIZE_T bytes = offsetof(DEVICE_RELATIONS, Objects) +
                         (old_count + fdo->NumPDOs + 1) * sizeof(PDEVICE_OBJECT);
    auto* relations =
        static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, bytes, kPoolTag));
    if (relations == nullptr) {
        ExReleaseFastMutex(&fdo->PdoListMutex);
        VQ_ERROR("ERROR FdoDispatchPnP() alloc FAILED for DEVICE_RELATIONS\n");
        // On allocation failure the request is completed here with the error instead of going
        // down, and the old list stays in Information.
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
    }
    ULONG count = 0;
    for (; count < old_count; ++count) relations->Objects[count] = old_list->Objects[count];
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList; entry = entry->Flink) {
        PDEVICE_OBJECT pdo = CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink)->Self;
        // Each reported port gets a reference, which the receiver of the relations list releases.
        ObfReferenceObject(pdo);
        relations->Objects[count++] = pdo;
    }
    relations->Count = count;
    ExReleaseFastMutex(&fdo->PdoListMutex);
    if (old_list != nullptr) ExFreePool(old_list);
    irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
    irp->IoStatus.Status = STATUS_SUCCESS;
    return PassDown(fdo, irp);
}

NTSTATUS AnswerFdoCapabilities(FDO_CONTEXT* fdo, PIRP irp) {
    PDEVICE_CAPABILITIES capabilities =
        IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceCapabilities.Capabilities;
    // The drivers below fill the capabilities first, and this driver overrides them on the way
    // back up. On failure they are left as the drivers below left them, and the request completes
    // with the lower status.
    IoCopyCurrentIrpStackLocationToNext(irp);
    const NTSTATUS status = CallDriverSync(fdo->TopOfStackDeviceObject, irp);
    if (NT_SUCCESS(status)) {
        // Surprise removal is allowed, wake is reported as unspecified for both system and device,
        // and the adapter's own wake fields are cleared to match.
        capabilities->SurpriseRemovalOK = 1;
        capabilities->UniqueID = 0;
        capabilities->SystemWake = PowerSystemUnspecified;
        capabilities->DeviceWake = PowerDeviceUnspecified;
        fdo->SystemWake = 0;
        fdo->DeviceWake = 0;
    }
    return Complete(irp, status);
}

NTSTATUS RemoveAdapter(FDO_CONTEXT* fdo, PIRP irp) {
    // The request goes down before the detach; its status is not used, and removal always reports
    // success.
    PassDown(fdo, irp);
    IoDetachDevice(fdo->TopOfStackDeviceObject);
    RemoveEntryList(&fdo->FdoLink);
    DeletePDOs(fdo);
    FreeUsbDescriptors(fdo);
    // The device is deleted last because the adapter context lives in its extension, which was
    // created with sizeof(FDO_CONTEXT); fdo must not be used after this.
    IoDeleteDevice(fdo->Self);
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Ports (PDO). Every answer is a new pool block handed to the requester.

PWSTR PoolText(PCWSTR text, ULONG extra_zeros) {
    // Allocates room for the text, its zero and `extra_zeros` more zeros, all zeroed before the
    // copy. The 29-character hardware ID with extra_zeros 1 takes 31 units, the last two of them
    // zero, as a multi-string list needs. Returns null when the pool has no room.
    const ULONG units = WideLength(text);
    const SIZE_T bytes = (units + 1 + extra_zeros) * sizeof(WCHAR);
    auto* copy = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes, kPoolTag));
    if (copy != nullptr) {
        RtlZeroMemory(copy, bytes);
        RtlCopyMemory(copy, text, units * sizeof(WCHAR));
    }
    return copy;
}

// Stores `answer` as the request's information; a failed allocation logs `failure` and
// the request still succeeds, without information.
NTSTATUS Answer(PIRP irp, PVOID answer, const char* failure) {
    if (answer == nullptr) {
        VQ_ERROR(failure);
    } else {
        irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(answer);
    }
    return STATUS_SUCCESS;
}

NTSTATUS AnswerTargetRelation(PDEVICE_OBJECT device, PIRP irp) {
    auto* relations = static_cast<PDEVICE_RELATIONS>(
        ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), kPoolTag));
    if (relations == nullptr) {
        VQ_ERROR("ERROR PdoDispatchPnP() alloc FAILED for DEVICE_RELATIONS\n");
        // Unlike the other answers, a failed allocation here fails the request.
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The device is referenced before it is handed out, because the receiver of the relations
    // releases each object it gets.
    ObfReferenceObject(device);
    relations->Count = 1;
    relations->Objects[0] = device;
    irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
    return STATUS_SUCCESS;
}

NTSTATUS AnswerQueryId(const PDO_CONTEXT* port, BUS_QUERY_ID_TYPE type, PIRP irp, NTSTATUS status) {
    switch (type) {
        case BusQueryDeviceID:
        case BusQueryHardwareIDs:
            // One text serves both IDs; its extra zero ends the hardware ID list.
            return Answer(irp, PoolText(kHardwareId, 1),
                          "ERROR PdoDispatchPnP() alloc FAILED for PDO_HARDWARE_IDS\n");
        case BusQueryInstanceID:
            return Answer(irp, PoolText(port->InstanceId, 0),
                          "ERROR PdoDispatchPnP() alloc FAILED for InstanceID\n");
        default:
            // Other ID types keep the request's incoming status and information.
            return status;
    }
}

NTSTATUS AnswerDeviceText(DEVICE_TEXT_TYPE type, PIRP irp, NTSTATUS status) {
    switch (type) {
        case DeviceTextDescription:
            return Answer(irp, PoolText(kDeviceDescription, 0),
                          "ERROR PdoDispatchPnP() alloc FAILED for PDO_DEVICE_DESCRIPTION\n");
        case DeviceTextLocationInformation:
            return Answer(irp, PoolText(kDeviceLocation, 0),
                          "ERROR PdoDispatchPnP() alloc FAILED for PDO_DEVICE_LOCATION_INFO\n");
        default:
            // Other text types keep the request's incoming status and information.
            return status;
    }
}

NTSTATUS AnswerBusInformation(PIRP irp) {
    auto* information = static_cast<PPNP_BUS_INFORMATION>(
        ExAllocatePoolWithTag(PagedPool, sizeof(PNP_BUS_INFORMATION), kPoolTag));
    if (information != nullptr) {
        information->BusTypeGuid = kBusTypeGuid;
        information->LegacyBusType = PNPBus;
        information->BusNumber = 0;
    }
    return Answer(irp, information,
                  "ERROR PdoDispatchPnP() alloc FAILED for PNP_BUS_INFORMATION\n");
}

}  // namespace

NTSTATUS PnPAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    // Index sizeof(name)/sizeof(WCHAR) - 2 is the '0' just before the terminator, and it is
    // replaced by the counter's digit. A counter of 2 gives \Device\UsbQuadSerial2, and each added
    // adapter raises the counter.
    WCHAR name[] = u"\\Device\\UsbQuadSerial0";
    name[sizeof(name) / sizeof(WCHAR) - 2] = static_cast<WCHAR>(u'0' + FdoNameCounter);
    ++FdoNameCounter;
    VQ_TRACE("=====> PnPAddDevice() x%X\n", TraceAddress(pdo));
    VQ_TRACE("Creating FDO Name: %ws\n", name);

    UNICODE_STRING device_name;
    RtlInitUnicodeString(&device_name, name);
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(FDO_CONTEXT), &device_name, FILE_DEVICE_UNKNOWN,
                                     0, FALSE, &device);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR IoCreateDevice(). NtStatus=x%X\n", status);
        return status;
    }

    FDO_CONTEXT* fdo = FdoContextOf(device);
    // The whole context is zeroed first, so every field not set below starts at zero.
    RtlZeroMemory(fdo, sizeof(*fdo));
    fdo->IsFdo = 1;
    fdo->Self = device;
    ExInitializeFastMutex(&fdo->PdoListMutex);
    // The adapter joins FdoList before the attach, so an attach failure must unlink it again
    // before deleting the device.
    InsertTailList(&FdoList, &fdo->FdoLink);
    fdo->WakeArmed = 1;
    fdo->WakeFeatureUrb = nullptr;
    fdo->WakeFeatureIrp = nullptr;
    fdo->DevicePowerState = PowerDeviceD0;
    KeInitializeEvent(&fdo->PowerEvent, SynchronizationEvent, FALSE);
    // PowerEvent starts unsignaled. SharedRegisterLock starts signaled, so its first waiter passes
    // at once and the synchronization event works as a lock.
    KeInitializeEvent(&fdo->SharedRegisterLock, SynchronizationEvent, TRUE);
    InitializeListHead(&fdo->PdoList);
    fdo->PhysicalDeviceObject = pdo;
    fdo->TopOfStackDeviceObject = IoAttachDeviceToDeviceStack(device, pdo);
    if (fdo->TopOfStackDeviceObject == nullptr) {
        RemoveEntryList(&fdo->FdoLink);
        IoDeleteDevice(device);
        return STATUS_NO_SUCH_DEVICE;
    }

    // Buffered I/O is taken over from the device below. DO_DEVICE_INITIALIZING is cleared last,
    // once the device is fully set up.
    device->Flags |= pdo->Flags & DO_BUFFERED_IO;
    device->Flags |= DO_POWER_PAGABLE;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    VQ_TRACE("<===== PnPAddDevice() NtStatus=x%X\n", status);
    return status;
}

NTSTATUS DispatchPnP(PDEVICE_OBJECT device, PIRP irp) {
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    VQ_ASSERT(stack->MajorFunction == IRP_MJ_PNP);
    // PnPAddDevice sets IsFdo to 1 on the adapter; a port's context reads 0 here and goes to
    // PdoDispatchPnP.
    if (FdoContextOf(device)->IsFdo) {
        VQ_TRACE("FDO: x%X MJ_PNP/IRP_MN: x%X\n", TraceAddress(device), stack->MinorFunction);
        return FdoDispatchPnP(device, irp);
    }
    VQ_TRACE("PDO: x%X MJ_PNP/IRP_MN: x%X\n", TraceAddress(device), stack->MinorFunction);
    return PdoDispatchPnP(device, irp);
}

NTSTATUS FdoDispatchPnP(PDEVICE_OBJECT device, PIRP irp) {
    FDO_CONTEXT* fdo = FdoContextOf(device);
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
            VQ_TRACE("FDO:IRP_MN_START_DEVICE\n");
            // The adapter is started after the drivers below have handled the start. Their status
            // is discarded, and the completion carries StartAdapter's result.
            IoCopyCurrentIrpStackLocationToNext(irp);
            CallDriverSync(fdo->TopOfStackDeviceObject, irp);
            return Complete(irp, StartAdapter(fdo));
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_STOP_DEVICE:
            // Query-remove and stop are accepted here and still passed down for the drivers below
            // to answer.
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(fdo, irp);
        case IRP_MN_REMOVE_DEVICE:
            return RemoveAdapter(fdo, irp);
        case IRP_MN_QUERY_STOP_DEVICE:
            // The refusal is final: the bus driver below would answer success over it.
            if (fdo->OpenPortCount != 0) return Complete(irp, STATUS_UNSUCCESSFUL);
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(fdo, irp);
        case IRP_MN_QUERY_DEVICE_RELATIONS:
            if (stack->Parameters.QueryDeviceRelations.Type == BusRelations) {
                return AnswerBusRelations(fdo, irp);
            }
            VQ_WARNING("WARNING Unsupported FDO:IRP_MN_QUERY_DEVICE_RELATIONS Type=x%X\n",
                       stack->Parameters.QueryDeviceRelations.Type);
            return PassDown(fdo, irp);
        case IRP_MN_QUERY_CAPABILITIES:
            return AnswerFdoCapabilities(fdo, irp);
        case IRP_MN_QUERY_PNP_DEVICE_STATE:
            // Completes with the status already in the request, without passing it down.
            return Complete(irp, irp->IoStatus.Status);
        default:
            return PassDown(fdo, irp);
    }
}

NTSTATUS PdoDispatchPnP(PDEVICE_OBJECT device, PIRP irp) {
    PDO_CONTEXT* port = PdoContextOf(device);
    const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Minor functions not handled below complete with the incoming status unchanged.
    NTSTATUS status = irp->IoStatus.Status;
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
            // A port started again after a removal (the restart after a property change,
            // its bus still reporting it) may be removed again: that removal must reach
            // the serial port manager too.
            port->Removed = 0;
            status = STATUS_SUCCESS;
            break;
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_STOP_DEVICE:
            status = STATUS_SUCCESS;
            break;
        case IRP_MN_REMOVE_DEVICE:
            // PdoRemoveDevice's outcome is not used; the request completes with its incoming
            // status.
            PdoRemoveDevice(port);
            break;
        case IRP_MN_QUERY_DEVICE_RELATIONS:
            if (stack->Parameters.QueryDeviceRelations.Type == TargetDeviceRelation) {
                status = AnswerTargetRelation(device, irp);
            } else {
                VQ_WARNING("WARNING Unsupported PDO:IRP_MN_QUERY_DEVICE_RELATIONS Type=x%X\n",
                           stack->Parameters.QueryDeviceRelations.Type);
            }
            break;
        case IRP_MN_QUERY_CAPABILITIES: {
            PDEVICE_CAPABILITIES capabilities = stack->Parameters.DeviceCapabilities.Capabilities;
            // A port's capabilities are a copy of the adapter's DeviceCaps, filled at start, with
            // UniqueID set.
            RtlCopyMemory(capabilities, &ParentOf(port)->DeviceCaps, sizeof(DEVICE_CAPABILITIES));
            capabilities->UniqueID = 1;
            status = STATUS_SUCCESS;
            break;
        }
        case IRP_MN_QUERY_DEVICE_TEXT:
            status =
                AnswerDeviceText(stack->Parameters.QueryDeviceText.DeviceTextType, irp, status);
            break;
        case IRP_MN_QUERY_ID:
            status = AnswerQueryId(port, stack->Parameters.QueryId.IdType, irp, status);
            break;
        case IRP_MN_QUERY_PNP_DEVICE_STATE:
            IoSkipCurrentIrpStackLocation(irp);
            // This query is not completed here: it goes with this port's stack location to the
            // adapter's lower stack, which completes it.
            return IofCallDriver(ParentOf(port)->TopOfStackDeviceObject, irp);
        case IRP_MN_QUERY_BUS_INFORMATION:
            status = AnswerBusInformation(irp);
            break;
        default:
            break;
    }
    return Complete(irp, status);
}

}  // namespace usbqsd
