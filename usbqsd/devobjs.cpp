// The port objects: creation with slot, names and COM name, deletion, start and stop at
// the serial port manager's open and close, and removal.
#include "usbqsd/devobjs.h"

#include "usbqsd/bulkin.h"
#include "usbqsd/bulkout.h"
#include "usbqsd/drventry.h"
#include "usbqsd/genutils.h"
#include "usbqsd/intrin.h"
#include "usbqsd/portfns.h"
#include "usbqsd/registry.h"
#include "usbqsd/serfns.h"
#include "usbqsd/usbfns.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

namespace {

constexpr UCHAR kStatusEndpointNumber = 9;

bool PipeMatches(const USBD_INTERFACE_INFORMATION* interface, ULONG index, USBD_PIPE_TYPE type,
                 bool in) {
    if (index >= interface->NumberOfPipes) return false;
    const USBD_PIPE_INFORMATION& pipe = interface->Pipes[index];
    return pipe.PipeType == type && USB_ENDPOINT_DIRECTION_IN(pipe.EndpointAddress) == in;
}

// The lowest free slot, or kSlotCount when all are taken.
ULONG LowestFreeSlot() {
    ULONG slot = 0;
    while (slot < kSlotCount && SlotTable[slot] != 0) ++slot;
    return slot;
}

// The port's COM name: the one stored in its instance key ("PORTNAME", up to six
// characters), else a newly reserved free name, recorded there with the friendly name.
void ResolvePortName(PDO_CONTEXT* port) {
    WCHAR key[128];
    CopyWide(key, kAdapterKey, 128);
    AppendWide(key, u"\\", 128);
    AppendWide(key, port->InstanceId, 128);

    static constexpr PCWSTR kPlaceholders[] = {u"COM?", u"COM??", u"COM???"};
    BOOLEAN found = FALSE;
    for (PCWSTR placeholder : kPlaceholders) {
        CopyWide(port->RegPortName, placeholder, kPortNameUnits);
        if (GetRegistryString(key, u"PORTNAME", port->RegPortName)) {
            found = TRUE;
            break;
        }
    }
    if (!found) {
        RtlZeroMemory(port->RegPortName, sizeof(port->RegPortName));
        if (ObtainFreeComPortName(port->RegPortName)) {
            SetRegistryString(key, u"PORTNAME", port->RegPortName);
            WCHAR friendly[64];
            CopyWide(friendly, u"High-Speed USB Serial Port ", 64);
            AppendWide(friendly, port->RegPortName, 64);
            SetRegistryString(key, u"FRIENDLYNAME", friendly);
        } else {
            CopyWide(port->RegPortName, kPlaceholders[0], kPortNameUnits);
        }
    }
    VQ_TRACE("Attached to Port: %ws\n", port->RegPortName);
}

// Creates the PDO of the port with index `i` in the lowest free slot.
NTSTATUS CreatePort(FDO_CONTEXT* fdo, ULONG i) {
    const ULONG slot = LowestFreeSlot();
    if (slot == kSlotCount) return STATUS_INSUFFICIENT_RESOURCES;
    PWSTR name = CreatePortName(slot + 1);
    if (name == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    VQ_TRACE("Creating PDO Name: %ws\n", name);
    UNICODE_STRING device_name;
    RtlInitUnicodeString(&device_name, name);
    PDEVICE_OBJECT pdo = nullptr;
    const NTSTATUS status = IoCreateDevice(fdo->Self->DriverObject, sizeof(PDO_CONTEXT),
                                           &device_name, FILE_DEVICE_SERIAL_PORT, 0, TRUE, &pdo);
    ExFreePool(name);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR IoCreateDevice() FAILED. NtStatus=x%X\n", status);
        return status;
    }

    PDO_CONTEXT* port = PdoContextOf(pdo);
    RtlZeroMemory(port, sizeof(*port));
    pdo->Flags &= ~DO_DEVICE_INITIALIZING;
    pdo->Flags |= DO_POWER_PAGABLE;
    port->IsFdo = 0;
    port->Self = pdo;
    port->ParentFdo = fdo->Self;
    SlotTable[slot] = 1;
    LastSlot = static_cast<USHORT>(slot);
    port->Slot = static_cast<USHORT>(slot);
    port->InstanceId[0] = u'0';
    port->InstanceId[1] = u'0';
    NumToDecStr(port->InstanceId + 2, slot, 2);
    port->InstanceId[4] = 0;
    VQ_TRACE("Created InstanceID: %ws\n", port->InstanceId);

    ResolvePortName(port);
    usbInitPdoDevice(port, i);

    ExAcquireFastMutex(&fdo->PdoListMutex);
    InsertTailList(&fdo->PdoList, &port->PdoLink);
    ++fdo->NumPDOs;
    ExReleaseFastMutex(&fdo->PdoListMutex);
    return status;
}

// The port with index `i` of an adapter started before, or null.
PDO_CONTEXT* ExistingPort(FDO_CONTEXT* fdo, ULONG i) {
    PLIST_ENTRY entry = fdo->PdoList.Flink;
    for (ULONG n = 0; n < i && entry != &fdo->PdoList; ++n) entry = entry->Flink;
    return entry == &fdo->PdoList ? nullptr : CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink);
}

// Undoes what a failed start had done, step by step.
void DoCleanup(PDO_CONTEXT* port) {
    if (port->ReadPollingOn) {
        VQ_ERROR("DoCleanup(): StopReadPipePolling()\n");
        StopReadPipePolling(port);
        port->ReadPollingOn = 0;
    }
    if (port->WritePollingOn) {
        VQ_ERROR("DoCleanup(): StopWritePipePolling()\n");
        StopWritePipePolling(port);
        port->WritePollingOn = 0;
    }
    if (port->RegQueueOn) {
        VQ_ERROR("DoCleanup(): StopVendorPipePolling()\n");
        StopVendorPipeThread(port);
        port->RegQueueOn = 0;
    }
    if (port->HoldsStatusPipe) {
        FDO_CONTEXT* fdo = ParentOf(port);
        const LONG open = InterlockedDecrement(&fdo->OpenPortCount);
        VQ_TRACE("Closing instance #%d of Serial device.\n", open);
        if (open == 0) StopStatusPipePolling(fdo);
        port->HoldsStatusPipe = 0;
    }
}

}  // namespace

NTSTATUS CreatePDOs(FDO_CONTEXT* fdo) {
    const USBD_INTERFACE_INFORMATION* interface = fdo->InterfaceInfo;
    const ULONG status_pipe = interface->NumberOfPipes == 9 ? 8 : 4;
    if (!PipeMatches(interface, status_pipe, UsbdPipeTypeInterrupt, true) ||
        (interface->Pipes[status_pipe].EndpointAddress & 0x0F) != kStatusEndpointNumber) {
        VQ_ERROR("CreatePDOs: Status Endpoint unknown.");
        return STATUS_NO_MATCH;
    }
    VQ_TRACE("CreatePDOs: Status Endpoint OK !");
    usbInitFdoContext(fdo, &interface->Pipes[status_pipe]);
    VQ_TRACE("CreatePDOs: Device has %d COMports", fdo->NumPorts);
    if (fdo->NumPorts == 0) return STATUS_NO_MATCH;

    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG i = 0; i < fdo->NumPorts; ++i) {
        const ULONG pipe = FirstPipeOfPort(fdo, i);
        if (!PipeMatches(interface, pipe, UsbdPipeTypeBulk, true)) {
            VQ_ERROR("CreatePDOs: COM-%d Input Endpoint unknown.", i + 1);
            return STATUS_NO_MATCH;
        }
        if (!PipeMatches(interface, pipe + 1, UsbdPipeTypeBulk, false)) {
            VQ_ERROR("CreatePDOs: COM-%d Output Endpoint unknown.", i + 1);
            return STATUS_NO_MATCH;
        }
        // An adapter started again after a stop keeps its ports; only the pipes are new.
        if (PDO_CONTEXT* port = ExistingPort(fdo, i)) {
            AssignPortPipes(port, i);
            continue;
        }
        status = CreatePort(fdo, i);
        if (!NT_SUCCESS(status)) return status;
    }
    return status;
}

void DeletePDOs(FDO_CONTEXT* fdo) {
    // A port still open when its adapter goes is closed first: its transfers and queued
    // register accesses must not outlive it.
    for (PLIST_ENTRY entry = fdo->PdoList.Flink; entry != &fdo->PdoList; entry = entry->Flink) {
        PdoStopDevice(CONTAINING_RECORD(entry, PDO_CONTEXT, PdoLink));
    }
    // The ports leave the list under the mutex; their objects are deleted after it is
    // released, at PASSIVE_LEVEL.
    LIST_ENTRY gone;
    InitializeListHead(&gone);
    ExAcquireFastMutex(&fdo->PdoListMutex);
    while (!IsListEmpty(&fdo->PdoList)) {
        PDO_CONTEXT* port = CONTAINING_RECORD(RemoveHeadList(&fdo->PdoList), PDO_CONTEXT, PdoLink);
        --fdo->NumPDOs;
        SlotTable[port->Slot] = 0;
        InsertTailList(&gone, &port->PdoLink);
    }
    ExReleaseFastMutex(&fdo->PdoListMutex);
    while (!IsListEmpty(&gone)) {
        IoDeleteDevice(CONTAINING_RECORD(RemoveHeadList(&gone), PDO_CONTEXT, PdoLink)->Self);
    }
    VQ_ASSERT(fdo->NumPDOs == 0);
    IoInvalidateDeviceRelations(fdo->PhysicalDeviceObject, BusRelations);
}

NTSTATUS PdoStartDevice(PDO_CONTEXT* port) {
    if (port->Started) return STATUS_SUCCESS;
    port->WritePollingOn = 0;
    port->ReadPollingOn = 0;
    port->RegQueueOn = 0;
    port->HoldsStatusPipe = 0;

    NTSTATUS status = usbInitPdoContext(port);
    if (NT_SUCCESS(status)) {
        StartVendorPipeThread(port);
        port->RegQueueOn = 1;
        status = serInitDevice(port);
    }
    if (NT_SUCCESS(status)) status = usbStartPdoDevice(port);
    if (NT_SUCCESS(status)) {
        status = serStartDevice(port);
        if (NT_SUCCESS(status)) {
            port->Started = 1;
            return status;
        }
        VQ_ERROR("ERROR PdoStartDevice() FAILED. ntStatus=x%X\n", status);
    }
    DoCleanup(port);
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS PdoStopDevice(PDO_CONTEXT* port) {
    if (!port->Started) return STATUS_SUCCESS;
    NTSTATUS status = serStopDevice(port);
    if (!NT_SUCCESS(status)) {
        VQ_ERROR("ERROR serStopDevice() FAILED. ntStatus=x%X\n", status);
        return status;
    }
    status = usbStopPdoDevice(port);
    if (NT_SUCCESS(status)) {
        port->Started = 0;
    } else {
        VQ_ERROR("ERROR usbStopPdoDevice() FAILED. ntStatus=x%X\n", status);
    }
    return status;
}

void PdoRemoveDevice(PDO_CONTEXT* port) {
    if (port->Removed) return;
    // An open port's transfers and workers end first: once the record goes back to the
    // serial port manager nothing of the port may touch it. The adapter is gone, so the
    // line needs no closing sequence.
    if (port->Started) {
        usbStopPdoDevice(port);
        port->Started = 0;
    }
    if (port->PortInfo != nullptr) CallVxdPortRemove(port->PortInfo);
    port->Removed = 1;
}

void CallVxdPortRemove(PORT_INFO* record) {
    if (record->RemoveNotify != nullptr) record->RemoveNotify(record);
    if (record->PdoContext != nullptr) {
        static_cast<PDO_CONTEXT*>(record->PdoContext)->PortInfo = nullptr;
    }
    record->PdoContext = nullptr;
}

PDO_CONTEXT* FindPdoContextForPort(PORT_INFO* record) {
    if (record->PortName != nullptr) {
        for (PLIST_ENTRY a = FdoList.Flink; a != &FdoList; a = a->Flink) {
            FDO_CONTEXT* fdo = CONTAINING_RECORD(a, FDO_CONTEXT, FdoLink);
            VQ_ASSERT(fdo->NumPDOs != 0);
            PDO_CONTEXT* match = nullptr;
            ExAcquireFastMutex(&fdo->PdoListMutex);
            for (PLIST_ENTRY p = fdo->PdoList.Flink; p != &fdo->PdoList && match == nullptr;
                 p = p->Flink) {
                PDO_CONTEXT* port = CONTAINING_RECORD(p, PDO_CONTEXT, PdoLink);
                if (CmpWcharChar(port->RegPortName, record->PortName, 0) == 0) match = port;
            }
            ExReleaseFastMutex(&fdo->PdoListMutex);
            if (match != nullptr) return match;
        }
    }
    VQ_ERROR("ERROR FindPdoContextForPort() FAILED. Matching PortName not found!!\n");
    return nullptr;
}

}  // namespace usbqsd
