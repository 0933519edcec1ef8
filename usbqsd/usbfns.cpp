// USB set-up of the adapter and its ports.
#include "usbqsd/usbfns.h"

#include "usbqsd/bulkin.h"
#include "usbqsd/bulkout.h"
#include "usbqsd/drventry.h"
#include "usbqsd/genutils.h"
#include "usbqsd/intrin.h"
#include "usbqsd/registry.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

namespace {

// Size of the first configuration request; a larger wTotalLength from the device sets the size of
// the next try.
constexpr ULONG kFirstConfigBufferSize = 0x209;
constexpr ULONG kConfigDescriptorTries = 4;
// Written into every pipe before the configuration is selected.
constexpr ULONG kPipeMaximumTransferSize = 0x80000;
// These defaults are used both at device init and when a registry value is out of range.
constexpr ULONG kDefaultRxPktSize = 1024;
constexpr ULONG kDefaultTxPktSize = 512;

// Returns a zeroed control-descriptor URB from nonpaged pool, or nullptr; the caller frees it with
// ExFreePool.
PURB AllocDescriptorUrb() {
    auto* urb = static_cast<PURB>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), kPoolTag));
    if (urb != nullptr) RtlZeroMemory(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST));
    return urb;
}

// These fields own their pool blocks: the old block is freed before the new one is stored, and
// passing nullptr only frees, as FreeUsbDescriptors does.
void ReplaceOwned(PVOID* field, PVOID copy) {
    if (*field != nullptr) ExFreePool(*field);
    *field = copy;
}

void TraceInterface(const USBD_INTERFACE_INFORMATION* interface) {
    VQ_TRACE("NumberOfPipes 0x%x\n", interface->NumberOfPipes);
    VQ_TRACE("Length 0x%x\n", interface->Length);
    VQ_TRACE("Alt Setting 0x%x\n", interface->AlternateSetting);
    VQ_TRACE("Interface Number 0x%x\n", interface->InterfaceNumber);
    VQ_TRACE("Class, subclass, protocol 0x%x 0x%x 0x%x\n", interface->Class, interface->SubClass,
             interface->Protocol);
    for (ULONG i = 0; i < interface->NumberOfPipes; ++i) {
        const USBD_PIPE_INFORMATION& pipe = interface->Pipes[i];
        VQ_TRACE("---------\n");
        VQ_TRACE("PipeType 0x%x\n", pipe.PipeType);
        VQ_TRACE("EndpointAddress 0x%x\n", pipe.EndpointAddress);
        VQ_TRACE("MaxPacketSize 0x%x\n", pipe.MaximumPacketSize);
        VQ_TRACE("Interval 0x%x\n", pipe.Interval);
        VQ_TRACE("Handle 0x%x\n", TraceAddress(pipe.PipeHandle));
        VQ_TRACE("MaximumTransferSize 0x%x\n", pipe.MaximumTransferSize);
    }
}

// Reads a per-port REG_DWORD of the port's driver key; `value` keeps its default when the
// value cannot be read.
void ReadPortValue(HANDLE key, PCWSTR name, ULONG* value) {
    // The name size counts the terminator in bytes, for example (15 + 1) × 2 = 32 for
    // RegUsbTxPktSize; the status is ignored because the seeded default is the fallback.
    MyGetRegistryKeyValue(key, name, (WideLength(name) + 1) * sizeof(WCHAR), value, sizeof(*value));
}

// Inclusive bounds: InRangeOr(11, 1, 10, 10) is 10, InRangeOr(16, 32, 4096, 512) is 512, and
// InRangeOr(3, 1, 10, 10) is 3.
ULONG InRangeOr(ULONG value, ULONG low, ULONG high, ULONG fallback) {
    return value >= low && value <= high ? value : fallback;
}

}  // namespace

// Reads the device descriptor synchronously into a new pool block, which replaces
// fdo->DeviceDescriptor on success; on failure the block is freed and the old descriptor stays.
// The URB is freed either way.
NTSTATUS GetDeviceDescriptor(FDO_CONTEXT* fdo) {
    PURB urb = AllocDescriptorUrb();
    auto* descriptor = static_cast<PUSB_DEVICE_DESCRIPTOR>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(USB_DEVICE_DESCRIPTOR), kPoolTag));
    // If either allocation failed, the one that succeeded is freed before returning.
    if (urb == nullptr || descriptor == nullptr) {
        if (urb != nullptr) ExFreePool(urb);
        if (descriptor != nullptr) ExFreePool(descriptor);
        VQ_ERROR("ERROR GetDeviceDescriptor(): ExAllocatePool FAILED. ntStatus=x%X\n",
                 STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST),
                                 USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, descriptor, nullptr,
                                 sizeof(USB_DEVICE_DESCRIPTOR), nullptr);
    const NTSTATUS status =
        SubmitUrb(fdo->TopOfStackDeviceObject, urb, nullptr, TRUE, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->DeviceDescriptor), descriptor);
    } else {
        VQ_ERROR("ERROR GetDeviceDescriptor() FAILED. ntStatus=x%X urbStatus=x%X\n", status,
                 urb->UrbHeader.Status);
        ExFreePool(descriptor);
    }
    ExFreePool(urb);
    return status;
}

// Starts with a kFirstConfigBufferSize buffer and retries with the size the device reports, for up
// to four tries. For example, a wTotalLength of 0x300 gives a second try of 0x300 bytes, which
// then fits and is stored. Every failure frees the buffer of that try.
NTSTATUS GetConfigDescriptor(FDO_CONTEXT* fdo) {
    PURB urb = AllocDescriptorUrb();
    if (urb == nullptr) {
        VQ_ERROR("ERROR GetDeviceDescriptor(): ExAllocatePool FAILED. ntStatus=x%X\n",
                 STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ULONG size = kFirstConfigBufferSize;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (ULONG attempt = 0; attempt < kConfigDescriptorTries; ++attempt) {
        auto* buffer = static_cast<PUSB_CONFIGURATION_DESCRIPTOR>(
            ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag));
        if (buffer == nullptr) {
            status = STATUS_INSUFFICIENT_RESOURCES;
            VQ_ERROR("ERROR GetDeviceDescriptor(): ExAllocatePool FAILED. ntStatus=x%X\n", status);
            break;
        }
        RtlZeroMemory(buffer, size);
        UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST),
                                     USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, buffer, nullptr, size,
                                     nullptr);
        status = SubmitUrb(fdo->TopOfStackDeviceObject, urb, nullptr, TRUE, nullptr, nullptr);
        if (!NT_SUCCESS(status)) {
            VQ_ERROR("ERROR GetDeviceDescriptor(): SubmitUrb FAILED. ntStatus=x%X urbStatus=x%X\n",
                     status, urb->UrbHeader.Status);
            ExFreePool(buffer);
            break;
        }
        const ULONG returned = urb->UrbControlDescriptorRequest.TransferBufferLength;
        const ULONG total = buffer->wTotalLength;
        // A retry happens only when the device returned data and its wTotalLength is larger than
        // the current buffer.
        if (returned > 0 && total > size) {
            VQ_TRACE("GetDeviceDescriptor(): retrying with size=x%X\n", total);
            ExFreePool(buffer);
            size = total;
            // A descriptor that keeps growing is never parsed past its buffer.
            status = STATUS_UNSUCCESSFUL;
            continue;
        }
        VQ_TRACE("GetDeviceDescriptor(): successed with size=x%X, reqd=x%X\n", size, total);
        // The buffer that fits becomes fdo->ConfigDescriptor, replacing any earlier one.
        ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->ConfigDescriptor), buffer);
        break;
    }
    ExFreePool(urb);
    return status;
}

// Needs fdo->ConfigDescriptor from GetConfigDescriptor. Selects the first interface of that
// descriptor (every criterion is -1), sets every pipe's maximum transfer size, submits, then keeps
// a copy of the interface record whose pipe handles AssignPortPipes reads.
NTSTATUS SelectConfiguration(FDO_CONTEXT* fdo) {
    PUSB_CONFIGURATION_DESCRIPTOR config = fdo->ConfigDescriptor;
    PUSB_INTERFACE_DESCRIPTOR found =
        USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, -1, -1, -1);
    if (found == nullptr) {
        VQ_ERROR(
            "ERROR SelectConfiguration(): USBD_ParseConfigurationDescriptorEx FAILED. "
            "ntStatus=x%X\n",
            STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The interface list ends with a null entry.
    USBD_INTERFACE_LIST_ENTRY interfaces[2] = {{found, nullptr}, {nullptr, nullptr}};
    PURB urb = USBD_CreateConfigurationRequestEx(config, interfaces);
    if (urb == nullptr) {
        VQ_ERROR(
            "ERROR SelectConfiguration(): USBD_CreateConfigurationRequestEx FAILED. "
            "ntStatus=x%X\n",
            STATUS_INSUFFICIENT_RESOURCES);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The request builder points this entry at the interface record inside the URB; the bus driver
    // fills in the pipe handles there during submission.
    PUSBD_INTERFACE_INFORMATION interface = interfaces[0].Interface;
    for (ULONG i = 0; i < interface->NumberOfPipes; ++i) {
        interface->Pipes[i].MaximumTransferSize = kPipeMaximumTransferSize;
        VQ_PIPES("Interface->Pipes[%d] = %d", i, interface->Pipes[i].PipeType);
    }
    NTSTATUS status = SubmitUrb(fdo->TopOfStackDeviceObject, urb, nullptr, TRUE, nullptr, nullptr);
    if (NT_SUCCESS(status)) {
        TraceInterface(interface);
        // The copy must hold every pipe the record counts.
        if (interface->Length < GET_USBD_INTERFACE_SIZE(interface->NumberOfPipes)) {
            status = STATUS_UNSUCCESSFUL;
        } else {
            // A copy is needed because the interface record lives inside the URB that is freed
            // below.
            PVOID copy = MemDup(interface, interface->Length);
            if (copy == nullptr) {
                status = STATUS_INSUFFICIENT_RESOURCES;
            } else {
                ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->InterfaceInfo), copy);
            }
        }
    } else {
        VQ_ERROR("ERROR SelectConfiguration(): SubmitUrb FAILED. ntStatus=x%X urbStatus=x%X\n",
                 status, urb->UrbHeader.Status);
    }
    ExFreePool(urb);
    return status;
}

// Runs the steps in order and stops at the first failure; SelectConfiguration needs the
// configuration descriptor read before it.
NTSTATUS usbInit(FDO_CONTEXT* fdo) {
    NTSTATUS status = GetDeviceDescriptor(fdo);
    if (NT_SUCCESS(status)) status = GetConfigDescriptor(fdo);
    if (NT_SUCCESS(status)) status = SelectConfiguration(fdo);
    return status;
}

// Frees all three blocks and sets their fields to null, so a second call has nothing left to free.
void FreeUsbDescriptors(FDO_CONTEXT* fdo) {
    ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->DeviceDescriptor), nullptr);
    ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->ConfigDescriptor), nullptr);
    ReplaceOwned(reinterpret_cast<PVOID*>(&fdo->InterfaceInfo), nullptr);
}

// Ports use pipe pairs 2i and 2i + 1, so i = 3 gives 6. The second port of a two-port adapter is
// the exception and uses pipes 4 and 5.
ULONG FirstPipeOfPort(const FDO_CONTEXT* fdo, ULONG i) {
    return fdo->NumPorts == 2 && i == 1 ? 4 : 2 * i;
}

void AssignPortPipes(PDO_CONTEXT* port, ULONG i) {
    const FDO_CONTEXT* fdo = ParentOf(port);
    const ULONG pipe = FirstPipeOfPort(fdo, i);
    // Pipe `pipe` is taken as the bulk-in pipe and `pipe + 1` as the bulk-out pipe of the port.
    port->BulkInPipe = fdo->InterfaceInfo->Pipes[pipe].PipeHandle;
    port->BulkOutPipe = fdo->InterfaceInfo->Pipes[pipe + 1].PipeHandle;
}

NTSTATUS usbInitPdoDevice(PDO_CONTEXT* port, ULONG i) {
    port->LastStatus = STATUS_SUCCESS;
    port->StopRequest = 0;
    // The register traffic below already needs the packet list and the queue.
    KeInitializeSpinLock(&port->PortLock);
    InitializeListHead(&port->VendorPacketList);
    port->UsbVendorInProgressCount = 0;
    InitializeListHead(&port->RegQueue);

    AssignPortPipes(port, i);
    port->RxPktSize = kDefaultRxPktSize;
    port->TxPktSize = kDefaultTxPktSize;

    // UART number = first pipe / 2 + 1, kept in the high byte of UartSelect: four-port i = 2 gives
    // pipe 4 and UART 3; two-port i = 1 also gives UART 3, while PortNumber is 2.
    const ULONG uart = FirstPipeOfPort(ParentOf(port), i) / 2 + 1;
    port->UartSelect = static_cast<USHORT>(uart << 8);
    port->PortNumber = static_cast<UCHAR>(i + 1);

    // Read, modify, write of the mode register sets PCR_PORT1_MODE and keeps its other bits; the
    // second read only feeds the trace, with a pause after each access.
    UCHAR mode = MyReadAppRegister_0(port, kModeRegister);
    DelayMs(kRegisterPauseMs);
    VQ_TRACE("Initial Mode reg = %X, Data = %X", kModeRegister, mode);
    WriteAppRegisterSync(port, kModeRegister, static_cast<UCHAR>(mode | PCR_PORT1_MODE));
    DelayMs(kRegisterPauseMs);
    mode = MyReadAppRegister_0(port, kModeRegister);
    DelayMs(kRegisterPauseMs);
    VQ_TRACE("Modified Mode reg = %X, Data = %X", kModeRegister, mode);
    return STATUS_SUCCESS;
}

// Prepares a port for one open: resets status and lists, reads the per-port registry values and
// sets up the three work items. The read, write and register queues start with their stop flags
// set.
NTSTATUS usbInitPdoContext(PDO_CONTEXT* port) {
    FDO_CONTEXT* fdo = ParentOf(port);
    port->LastStatus = STATUS_SUCCESS;
    port->StopRequest = 0;
    KeInitializeSpinLock(&port->PortLock);
    InitializeListHead(&port->VendorPacketList);
    port->UsbVendorInProgressCount = 0;
    InitializeListHead(&port->ReadDoneList);
    InitializeListHead(&port->ReadPendingList);
    port->UsbReadInProgressCount = 0;
    port->ReadStop = 1;
    ExInitializeWorkItem(&port->ReadWorkItem, ReadPacketWorkitem, port);
    port->ReadWorkQueued = 0;

    HANDLE key = nullptr;
    const NTSTATUS status =
        IoOpenDeviceRegistryKey(port->Self, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &key);
    // If the driver key cannot be opened, its status is returned before any value is read.
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("IoOpenDeviceRegistryKey Failed !!!");
        return status;
    }
    // Each value is seeded with its default first, so a missing or unreadable value keeps that
    // default.
    ULONG value = 10;
    ReadPortValue(key, u"RegUsbReadMaxPolls", &value);
    port->ReadMaxPolls = InRangeOr(value, 1, 10, 10);
    value = 1;
    ReadPortValue(key, u"RegUsbStatusMaxPolls", &value);
    // StatusMaxPolls belongs to the adapter, so each port that opens overwrites it with its own
    // value.
    fdo->StatusMaxPolls = InRangeOr(value, 1, 10, 1);
    port->WriteMaxPolls = 1;
    value = kDefaultTxPktSize;
    ReadPortValue(key, u"RegUsbTxPktSize", &value);
    port->TxPktSize = InRangeOr(value, 32, 4096, kDefaultTxPktSize);
    value = kDefaultRxPktSize;
    ReadPortValue(key, u"RegUsbRxPktSize", &value);
    port->RxPktSize = InRangeOr(value, 64, 4096, kDefaultRxPktSize);

    port->PortDebugLevel = ReadDebugLevel();

    InitializeListHead(&port->WriteFreeList);
    InitializeListHead(&port->WritePendingList);
    port->UsbWriteBlankCount = 0;
    port->WriteStop = 1;
    ExInitializeWorkItem(&port->WriteWorkItem, WritePacketWorkitem, port);
    port->WriteWorkQueued = 0;
    // Accesses queued while the queue was stopped are dropped, not carried into this open.
    FreeRegQueue(port);
    port->MyPacketCount = 0;
    port->RegQueueStop = 1;
    ExInitializeWorkItem(&port->RegWorkItem, SetGetVendorPacketWorkitem, port);
    // The key is closed once all values have been read.
    ZwClose(key);
    return STATUS_SUCCESS;
}

// Counts the port as open, starts status polling for the first open port only, then starts read
// and write polling. A failed read start only leaves ReadPollingOn at 0; the result is the status
// of the write start.
NTSTATUS usbStartPdoDevice(PDO_CONTEXT* port) {
    FDO_CONTEXT* fdo = ParentOf(port);
    const LONG open = InterlockedIncrement(&fdo->OpenPortCount);
    VQ_TRACE("Opening instance #%d of Serial device.\n", open);
    port->HoldsStatusPipe = 1;
    if (open == 1) StartStatusPipePolling(fdo);
    // Only a successful start sets the ReadPollingOn flag.
    if (NT_SUCCESS(StartReadPipePolling(port))) port->ReadPollingOn = 1;
    const NTSTATUS status = StartWritePipePolling(port);
    if (NT_SUCCESS(status)) port->WritePollingOn = 1;
    return status;
}

NTSTATUS usbStopPdoDevice(PDO_CONTEXT* port) {
    FDO_CONTEXT* fdo = ParentOf(port);
    // StopRequest is raised before any pipe is stopped.
    port->StopRequest = 1;
    StopReadPipePolling(port);
    port->ReadPollingOn = 0;
    StopWritePipePolling(port);
    port->WritePollingOn = 0;
    // The result is the status of stopping the vendor thread, unless this is the last open port,
    // in which case it is the status of stopping status polling.
    NTSTATUS status = StopVendorPipeThread(port);
    port->RegQueueOn = 0;
    const LONG open = InterlockedDecrement(&fdo->OpenPortCount);
    VQ_TRACE("Closing instance #%d of Serial device.\n", open);
    // The status pipe keeps running until the last open port closes.
    if (open == 0) status = StopStatusPipePolling(fdo);
    port->HoldsStatusPipe = 0;
    return status;
}

namespace {

// Frees the URB and the IRP allocated by RemoteSetFeature and clears both fields;
// STATUS_MORE_PROCESSING_REQUIRED tells the I/O manager to do nothing further with the IRP that
// was freed here.
NTSTATUS SetWakeFeatureCompletion(PDEVICE_OBJECT /*device*/, PIRP irp, PVOID context) {
    auto* fdo = static_cast<FDO_CONTEXT*>(context);
    VQ_TRACE("SetWakeFeatureCompletion() URB status = %x irp status %x",
             fdo->WakeFeatureUrb->UrbHeader.Status, irp->IoStatus.Status);
    ExFreePool(fdo->WakeFeatureUrb);
    IoFreeIrp(irp);
    fdo->WakeFeatureUrb = nullptr;
    fdo->WakeFeatureIrp = nullptr;
    return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

// Sends SET_FEATURE for remote wakeup to the device without waiting for it; the URB and the IRP
// stay in fdo until SetWakeFeatureCompletion frees them.
NTSTATUS RemoteSetFeature(FDO_CONTEXT* fdo) {
    VQ_TRACE(" ===> RemoteSetFeature()");
    auto* urb = static_cast<PURB>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(URB_CONTROL_FEATURE_REQUEST), kPoolTag));
    if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(urb, sizeof(URB_CONTROL_FEATURE_REQUEST));
    UsbBuildFeatureRequest(urb, URB_FUNCTION_SET_FEATURE_TO_DEVICE, USB_FEATURE_REMOTE_WAKEUP, 0,
                           nullptr);
    fdo->WakeFeatureUrb = urb;
    // The IRP needs one stack location for each driver below this one, and is not charged against
    // a quota.
    PIRP irp = IoAllocateIrp(fdo->TopOfStackDeviceObject->StackSize, FALSE);
    if (irp == nullptr) {
        ExFreePool(urb);
        fdo->WakeFeatureUrb = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    fdo->WakeFeatureIrp = irp;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    VQ_TRACE("RemoteSetFeature() calling USBD");
    // The completion routine runs on success, on error and on cancel alike.
    IoSetCompletionRoutine(irp, SetWakeFeatureCompletion, fdo, TRUE, TRUE, TRUE);
    const NTSTATUS status = IofCallDriver(fdo->TopOfStackDeviceObject, irp);
    if (!NT_SUCCESS(status)) {
        VQ_TRACE("RemoteSetFeature(), IoCallDriver FAILED ntStatus = %08x", status);
        return STATUS_UNSUCCESSFUL;
    }
    VQ_TRACE("<=== RemoteSetFeature %x", status);
    // STATUS_PENDING counts as success, so it is returned to the caller unchanged.
    return status;
}

}  // namespace usbqsd
