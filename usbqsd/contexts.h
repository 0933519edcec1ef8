#pragma once
// The device extensions of the driver's two kinds of device objects, and the bit values of
// their fields: FDO_CONTEXT for the adapter's functional device object, PDO_CONTEXT for
// each serial port's physical device object.
//
// Both records begin with Self and IsFdo, so a dispatch routine can tell them apart from
// the extension alone. Records are created zeroed; a field keeps 0 until its owner sets it.
// Fields that hold register bits use the names of uart_registers.h.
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
    ULONG NumPDOs;                          // records in PdoList
    DEVICE_CAPABILITIES DeviceCaps;         // as the bus driver answered at start
    ULONG NumPorts;                         // 2 or 4, from the chip at start
    // Power handling.
    ULONG DeviceWake;        // the deepest device state the adapter wakes from
    ULONG SystemWake;        // the deepest system state the adapter wakes from
    ULONG DevicePowerState;  // 1 = D0, 4 = D3
    PIRP WaitWakeIrp;        // the pending wait-wake request, or null
    BOOLEAN WakeArmed;       // remote wake-up wanted: wait-wake armed on the way to D3,
                             // queries deeper than DeviceWake refused
    KEVENT PowerEvent;       // the D0 transition waits on it for the bus driver's answer
    PURB WakeFeatureUrb;     // the remote wake-up feature request in flight, or null
    PIRP WakeFeatureIrp;
    FAST_MUTEX PdoListMutex;  // guards PdoList and NumPDOs
    // Held (a synchronization event, so the holder stays at PASSIVE_LEVEL for its register
    // requests) over each read-modify-write of a device register that several ports share,
    // so that ports programmed at the same time keep each other's bits.
    KEVENT SharedRegisterLock;
    // Owned copies of the descriptors and of the selected interface's pipe list, from the
    // adapter's start to its removal.
    PUSB_DEVICE_DESCRIPTOR DeviceDescriptor;
    PUSB_CONFIGURATION_DESCRIPTOR ConfigDescriptor;
    PUSBD_INTERFACE_INFORMATION InterfaceInfo;
    LONG OpenPortCount;  // ports started; the status pipe runs while above 0 (interlocked)
    // Status pipe (interrupt IN, shared by the ports): its packets move from the pending
    // list (in flight) to the done list (completed) under StatusLock; the work item handles
    // the done ones.
    KSPIN_LOCK StatusLock;
    USBD_PIPE_HANDLE StatusPipe;
    ULONG StatusMaxPacket;  // the pipe's packet size
    ULONG StatusMaxPolls;   // transfers kept in flight ("RegUsbStatusMaxPolls")
    LIST_ENTRY StatusPendingList;
    LONG UsbStatusInProgressCount;  // status packets in existence
    LIST_ENTRY StatusDoneList;
    BOOLEAN StatusStop;  // 1 = completed transfers are freed, not resubmitted
    WORK_QUEUE_ITEM StatusWorkItem;
    LONG StatusWorkQueued;  // 1 while the work item is queued or running
};

// Units of an instance ID: "00", the slot in two digits, the terminator.
inline constexpr ULONG kInstanceIdUnits = 5;

struct PDO_CONTEXT {
    PDEVICE_OBJECT Self;
    BOOLEAN IsFdo;             // always 0
    PDEVICE_OBJECT ParentFdo;  // the adapter's FDO; its extension is the FDO_CONTEXT
    WCHAR InstanceId[kInstanceIdUnits];
    BOOLEAN Started;                    // opened by the serial port manager
    BOOLEAN Removed;                    // removal already handled
    WCHAR RegPortName[kPortNameUnits];  // the COM name, zero-terminated
    LIST_ENTRY PdoLink;                 // in the parent's PdoList
    USHORT Slot;                        // 0..99, in SlotTable
    // USB transport.
    USBD_PIPE_HANDLE BulkInPipe;
    ULONG RxPktSize;  // size of each bulk IN transfer
    USBD_PIPE_HANDLE BulkOutPipe;
    USHORT UartSelect;  // UART number n (1..4) in the high byte (UartNumberOf)
    UCHAR PortNumber;   // m, the port's place on the chip (1..4): picks per-place registers
    LONG UsbVendorInProgressCount;  // vendor packets in existence
    LIST_ENTRY VendorPacketList;    // the vendor packets
    KSPIN_LOCK PortLock;            // packet lists, queue counters, register queue
    NTSTATUS LastStatus;            // once negative, register access of the port is skipped
    BOOLEAN StopRequest;            // vendor requests are refused (from the port's stop on)
    // Receive path: packets move from the pending list (in flight) to the done list
    // (completed); the work item runs the line discipline on the done ones.
    WORK_QUEUE_ITEM ReadWorkItem;
    LONG ReadWorkQueued;  // 1 while the work item is queued or running
    ULONG ReadMaxPolls;   // bulk IN transfers kept in flight
    LIST_ENTRY ReadDoneList;
    LONG UsbReadInProgressCount;  // read packets in existence
    LIST_ENTRY ReadPendingList;
    BOOLEAN ReadStop;  // 1 = completed reads are freed, not resubmitted
    // Transmit path: one packet, on the free list or on the wire (pending list).
    WORK_QUEUE_ITEM WriteWorkItem;
    LONG WriteWorkQueued;  // runs of the work item asked for since it last looked
    ULONG WriteMaxPolls;   // write packets (1)
    LIST_ENTRY WriteFreeList;
    LONG UsbWriteBlankCount;  // write packets in existence
    BOOLEAN WriteBusy;        // a transfer is on the wire
    LIST_ENTRY WritePendingList;
    BOOLEAN WriteStop;     // 1 = the port is closed for writing
    ULONG TxPktSize;       // largest bulk OUT transfer
    ULONG PortDebugLevel;  // DebugLevel as read at the last open
    // Register queue (REG_REQUEST entries run in order by the register worker).
    LONG MyPacketCount;  // entries in RegQueue
    LIST_ENTRY RegQueue;
    BOOLEAN RegQueueStop;  // 1 = the worker runs nothing more
    WORK_QUEUE_ITEM RegWorkItem;
    LONG RegWorkQueued;  // 1 while the worker is queued or running
    // Parts of the start sequence that are active (cleanup undoes them).
    BOOLEAN WritePollingOn;
    BOOLEAN ReadPollingOn;
    BOOLEAN RegQueueOn;
    BOOLEAN HoldsStatusPipe;  // counted in the parent's OpenPortCount
    PORT_INFO* PortInfo;      // the serial port manager's record while the port is open
    UCHAR SyncShadow[8];      // last value written synchronously per UART register
    UCHAR ClockSelector;      // clock field of the rate (0x00, 0x10 .. 0x70), or
                              // CLOCK_SELECTOR_6M
    UCHAR LatchedLsr;         // LSR error bits waiting for the next received data
    // Where the modem status byte, the last receive time and the detected-events word
    // live (inside PortInfo unless the manager pointed them elsewhere).
    PUCHAR pMsrShadow;
    PULONG pLastReceiveTime;
    PULONG pEvent;
    // Notifications of the serial port manager.
    ULONG EventMask;     // events that are kept and notified
    ULONG WriteTrigger;  // transmit notification when QOutCount falls below it (0 = off)
    ULONG ReadTrigger;   // receive notification at this QInCount (0xFFFFFFFF = off)
    ULONG EventRefData;
    ULONG ReadRefData;
    ULONG WriteRefData;
    PNOTIFY_PROC EventNotify;
    PNOTIFY_PROC ReadNotify;
    PNOTIFY_PROC WriteNotify;
    USHORT PortFlags;     // PF_ bits
    UCHAR NotifyState;    // which notifications are armed or sent (NotifyState bits)
    ULONG CharCount;      // packets sent since the last handshake character (ENQ/ETX modes)
    ULONG XoffThreshold;  // receive count that starts input flow control
    USHORT RxState;       // RX_ bits (SetRxState, TakeRxState: several threads change them)
    // Handshake state and values derived from the line settings.
    UCHAR HSFlag;                // HS_ bits (SetHsFlags, ClearHsFlags: as RxState)
    UCHAR InFlowLines;           // MCR_DTR / MCR_RTS dropped for input flow control
    UCHAR OutFlowLines;          // MSR_CTS / MSR_DSR that transmission needs
    UCHAR ImmediateChar;         // the character TransmitChar asked for (RX_IMMEDIATE_DUE)
    UCHAR FcrBase;               // FCR trigger bits (FCR_TRIGGER_14)
    UCHAR LsrErrorMask;          // LSR errors reported (parity only when it is checked)
    UCHAR DataMask;              // data bits of a received character
    UCHAR TimeoutLines;          // MSR_DCD / MSR_CTS / MSR_DSR with a time-out for writes
    UCHAR InfiniteTimeoutLines;  // those whose time-out is infinite
    UCHAR ForceOutChar;          // XON or XOFF to go out ahead of data, 0 when none
                                 // (the transmit worker takes it with an exchange)
    // Re-entry markers.
    UCHAR InPortRead;
    UCHAR InPortWrite;
    UCHAR InProcessMsr;
    UCHAR UartShadow[8];  // last value fetched by a queued read per UART register
};

static_assert(offsetof(FDO_CONTEXT, IsFdo) == offsetof(PDO_CONTEXT, IsFdo));

// PortFlags.
inline constexpr USHORT PF_TX_RING = 0x01;        // the transmit queue is a ring (set up)
inline constexpr USHORT PF_RX_OWNED = 0x02;       // the receive queue is the driver's allocation
inline constexpr USHORT PF_TX_OWNED = 0x04;       // the transmit queue is the driver's allocation
inline constexpr USHORT PF_CLOSED_MARK = 0x08;    // escape 16 and close set it, escape 21 clears
inline constexpr USHORT PF_IGNORE_ERRORS = 0x10;  // reads go on despite pending comm errors
inline constexpr USHORT PF_DISCARD_INPUT = 0x20;  // received characters are dropped (stopping)

// NotifyState: the notification codes' own bits mark a notification sent.
inline constexpr UCHAR kReceiveNotified = 0x01;     // CN_RECEIVE
inline constexpr UCHAR kTransmitNotified = 0x02;    // CN_TRANSMIT
inline constexpr UCHAR kEventNotifyEnabled = 0x40;  // an event routine is set

// HSFlag.
inline constexpr UCHAR HS_HOLD_DATA = 0x01;      // never set by this driver; holds data
inline constexpr UCHAR HS_LINES_DROPPED = 0x02;  // input flow lines (DTR/RTS) dropped
inline constexpr UCHAR HS_XON_DUE = 0x04;        // XON to be sent
inline constexpr UCHAR HS_XOFF_RECEIVED = 0x08;  // the peer stopped us
inline constexpr UCHAR HS_XOFF_SENT = 0x10;      // we stopped the peer
inline constexpr UCHAR HS_LINES_MISSING = 0x20;  // a required CTS/DSR is off
inline constexpr UCHAR HS_BREAK = 0x40;          // a break is being sent
inline constexpr UCHAR HS_INITIAL_BLOCK = 0x80;  // blocked since the line settings

// RxState.
inline constexpr USHORT RX_EOF_SEEN = 0x20;       // received characters are refused
inline constexpr USHORT RX_IMMEDIATE_DUE = 0x40;  // ImmediateChar waits to be sent

// ClockSelector of 6 Mbit/s: no clock field; the port is switched over in the clock select
// register instead.
inline constexpr UCHAR CLOCK_SELECTOR_6M = 0x80;

inline FDO_CONTEXT* FdoContextOf(PDEVICE_OBJECT fdo) {
    return static_cast<FDO_CONTEXT*>(fdo->DeviceExtension);
}
inline PDO_CONTEXT* PdoContextOf(PDEVICE_OBJECT pdo) {
    return static_cast<PDO_CONTEXT*>(pdo->DeviceExtension);
}
inline FDO_CONTEXT* ParentOf(const PDO_CONTEXT* port) {
    return FdoContextOf(port->ParentFdo);
}
// The port's UART number, 1..4.
inline ULONG UartNumberOf(const PDO_CONTEXT* port) {
    return port->UartSelect >> 8;
}

}  // namespace usbqsd
