#pragma once
// The device extensions of the driver's two kinds of device objects: FDO_CONTEXT for the
// adapter's functional device object, PDO_CONTEXT for each serial port's physical device
// object; and the routines that create, start, stop and delete the ports.
//
// Both records begin with Self and IsFdo, so a dispatch routine can tell them apart from
// the extension alone. Records are created zeroed; a field keeps 0 until its owner sets it.
#include "platform/vcomm/port_info.h"
#include "platform/wdm/wdm.h"
#include "usbqsd/registry.h"

namespace usbqsd {

// The serial port manager's port record and notification routine type.
using ::PNOTIFY_PROC;
using ::PORT_INFO;

struct FDO_CONTEXT {
    PDEVICE_OBJECT Self;
    BOOLEAN IsFdo;                          // always 1
    PDEVICE_OBJECT PhysicalDeviceObject;    // the bus driver's object handed to AddDevice
    PDEVICE_OBJECT TopOfStackDeviceObject;  // all requests to the adapter go here
    LIST_ENTRY FdoLink;                     // in FdoList
    LIST_ENTRY PdoList;                     // PDO_CONTEXT records, linked by PdoLink
    ULONG NumPDOs;
    DEVICE_CAPABILITIES DeviceCaps;  // as the bus driver answered at start
    ULONG NumPorts;                  // 2 or 4, from the chip at start
    // Power handling.
    ULONG DeviceWake;
    ULONG SystemWake;
    ULONG DevicePowerState;  // 1 = D0, 4 = D3
    PIRP WaitWakeIrp;
    BOOLEAN WakeArmed;
    KEVENT PowerEvent;
    PURB WakeFeatureUrb;
    PIRP WakeFeatureIrp;
    FAST_MUTEX PdoListMutex;  // guards PdoList and NumPDOs
    // Owned copies of the descriptors and of the selected interface's pipe list.
    PUSB_DEVICE_DESCRIPTOR DeviceDescriptor;
    PUSB_CONFIGURATION_DESCRIPTOR ConfigDescriptor;
    PUSBD_INTERFACE_INFORMATION InterfaceInfo;
    LONG OpenPortCount;  // ports started; the status pipe runs while above 0
    // Status pipe (interrupt IN, shared by the ports).
    KSPIN_LOCK StatusLock;
    USBD_PIPE_HANDLE StatusPipe;
    ULONG StatusMaxPacket;
    ULONG StatusMaxPolls;
    LIST_ENTRY StatusPendingList;
    LONG UsbStatusInProgressCount;
    LIST_ENTRY StatusDoneList;
    BOOLEAN StatusStop;
    WORK_QUEUE_ITEM StatusWorkItem;
    LONG StatusWorkQueued;
};

// Units of an instance ID: "00", the slot in two digits, the terminator.
inline constexpr ULONG kInstanceIdUnits = 5;

struct PDO_CONTEXT {
    PDEVICE_OBJECT Self;
    BOOLEAN IsFdo;  // always 0
    PDEVICE_OBJECT ParentFdo;
    WCHAR InstanceId[kInstanceIdUnits];
    BOOLEAN Started;  // opened by the serial port manager
    BOOLEAN Removed;  // removal already handled
    WCHAR RegPortName[kPortNameUnits];
    LIST_ENTRY PdoLink;  // in the parent's PdoList
    USHORT Slot;         // 0..99
    // USB transport.
    USBD_PIPE_HANDLE BulkInPipe;
    ULONG RxPktSize;
    USBD_PIPE_HANDLE BulkOutPipe;
    USHORT UartSelect;  // UART number (1..4) in the high byte
    UCHAR PortNumber;   // 1..4
    LONG UsbVendorInProgressCount;
    LIST_ENTRY VendorPacketList;
    KSPIN_LOCK PortLock;  // packet lists, queue counters, register queue
    NTSTATUS LastStatus;  // once negative, register access of the port is skipped
    BOOLEAN StopRequest;  // vendor requests are refused
    // Receive path.
    WORK_QUEUE_ITEM ReadWorkItem;
    LONG ReadWorkQueued;
    ULONG ReadMaxPolls;
    LIST_ENTRY ReadDoneList;
    LONG UsbReadInProgressCount;
    LIST_ENTRY ReadPendingList;
    BOOLEAN ReadStop;
    // Transmit path.
    WORK_QUEUE_ITEM WriteWorkItem;
    LONG WriteWorkQueued;
    ULONG WriteMaxPolls;
    LIST_ENTRY WriteFreeList;
    LONG UsbWriteBlankCount;
    BOOLEAN WriteBusy;
    LIST_ENTRY WritePendingList;
    BOOLEAN WriteStop;
    ULONG TxPktSize;
    ULONG PortDebugLevel;  // DebugLevel as read at the last open
    // Register queue.
    LONG MyPacketCount;
    LIST_ENTRY RegQueue;
    BOOLEAN RegQueueStop;
    WORK_QUEUE_ITEM RegWorkItem;
    LONG RegWorkQueued;
    // Parts of the start sequence that are active (cleanup undoes them).
    BOOLEAN WritePollingOn;
    BOOLEAN ReadPollingOn;
    BOOLEAN RegQueueOn;
    BOOLEAN HoldsStatusPipe;
    PORT_INFO* PortInfo;  // the serial port manager's record while the port is open
    UCHAR SyncShadow[8];  // last value written synchronously per UART register
    UCHAR ClockSelector;
    UCHAR LatchedLsr;  // line status errors waiting to be reported
    PUCHAR pMsrShadow;
    PULONG pLastReceiveTime;
    PULONG pEvent;
    // Notifications.
    ULONG EventMask;
    ULONG WriteTrigger;
    ULONG ReadTrigger;
    ULONG EventRefData;
    ULONG ReadRefData;
    ULONG WriteRefData;
    PNOTIFY_PROC EventNotify;
    PNOTIFY_PROC ReadNotify;
    PNOTIFY_PROC WriteNotify;
    USHORT PortFlags;
    UCHAR NotifyState;
    ULONG CharCount;
    ULONG XoffThreshold;
    USHORT RxState;
    // Handshake state and values derived from the line settings.
    UCHAR HSFlag;
    UCHAR InFlowLines;
    UCHAR OutFlowLines;
    UCHAR ImmediateChar;
    UCHAR FcrBase;
    UCHAR LsrErrorMask;
    UCHAR DataMask;
    UCHAR TimeoutLines;
    UCHAR InfiniteTimeoutLines;
    UCHAR ForceOutChar;
    UCHAR InPortRead;
    UCHAR InPortWrite;
    UCHAR InProcessMsr;
    UCHAR UartShadow[8];  // last value fetched by a queued read per UART register
};

static_assert(offsetof(FDO_CONTEXT, IsFdo) == offsetof(PDO_CONTEXT, IsFdo));

inline FDO_CONTEXT* FdoContextOf(PDEVICE_OBJECT fdo) {
    return static_cast<FDO_CONTEXT*>(fdo->DeviceExtension);
}
inline PDO_CONTEXT* PdoContextOf(PDEVICE_OBJECT pdo) {
    return static_cast<PDO_CONTEXT*>(pdo->DeviceExtension);
}
inline FDO_CONTEXT* ParentOf(const PDO_CONTEXT* port) {
    return FdoContextOf(port->ParentFdo);
}

// Creates one port per serial channel of a started adapter (NumPorts), with its slot,
// names, COM name and pipes, and adds them to PdoList.
NTSTATUS CreatePDOs(FDO_CONTEXT* fdo);
// Deletes every port of the adapter and frees their slots (at the adapter's removal).
void DeletePDOs(FDO_CONTEXT* fdo);

// Starts the port when the serial port manager opens it; success at once while Started.
NTSTATUS PdoStartDevice(PDO_CONTEXT* port);
// Stops the port when the serial port manager closes it; success at once when not Started.
NTSTATUS PdoStopDevice(PDO_CONTEXT* port);
// Tells the serial port manager, once, that the port is gone.
void PdoRemoveDevice(PDO_CONTEXT* port);
// Calls the record's remove routine, then unbinds the record from its port.
void CallVxdPortRemove(PORT_INFO* record);
// The port whose COM name the record names (ASCII letters compared without case), or null.
PDO_CONTEXT* FindPdoContextForPort(PORT_INFO* record);

}  // namespace usbqsd
