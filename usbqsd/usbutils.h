#pragma once
// USB transport shared by every pipe and by register access: URB submission (synchronous
// and asynchronous), the packet record of every transfer, the chip's vendor requests for
// UART and device registers, and the per-port register queue with its worker.
#include "platform/wdm/wdm.h"
#include "usbqsd/chip_registers.h"
#include "usbqsd/devobjs.h"
#include "usbqsd/uart_registers.h"

namespace usbqsd {

// Packet signatures: four characters stored little-endian.
inline constexpr ULONG COMMON_PACKET_SIG = 0x74506443;  // "CdPt", as made
inline constexpr ULONG READ_PACKET_SIG = 0x74506452;    // "RdPt"
inline constexpr ULONG WRITE_PACKET_SIG = 0x74506457;   // "WdPt"
inline constexpr ULONG STATUS_PACKET_SIG = 0x74506453;  // "SdPt"
inline constexpr ULONG VENDOR_PACKET_SIG = 0x74506456;  // "VdPt"

// Vendor request codes of the chip.
inline constexpr UCHAR kVendorWrite = 0x0E;
inline constexpr UCHAR kVendorRead = 0x0D;

// One transfer: this header, then DataLen bytes of data (PacketData), in one pool block.
struct COMMON_PACKET {
    ULONG Signature;
    LIST_ENTRY Link;  // in exactly one of the owner's lists
    PVOID Context;    // the owning PDO_CONTEXT, or the FDO_CONTEXT for status packets
    URB Urb;
    PIRP Irp;       // allocated for the adapter's TopOfStackDeviceObject, owned by the packet
    ULONG DataLen;  // capacity of the data buffer
    ULONG Length;   // bytes to send, or bytes received
};

inline PUCHAR PacketData(COMMON_PACKET* packet) {
    return reinterpret_cast<PUCHAR>(packet + 1);
}

// One deferred UART register access.
struct REG_REQUEST {
    LIST_ENTRY Link;
    USHORT Data;  // the low byte is written
    USHORT Register;
    BOOLEAN IsWrite;
};

// Submits `urb` to `device` in an internal device control request: `irp`, or one allocated
// here (and freed again) when null. Synchronous: waits and returns the final status.
// Asynchronous: `completion` runs with `context` however the request ends; returns the
// call's status (pending).
NTSTATUS SubmitUrb(PDEVICE_OBJECT device, PURB urb, PIRP irp, BOOLEAN synchronous,
                   PIO_COMPLETION_ROUTINE completion, PVOID context);
// Makes the packet's URB a bulk or interrupt transfer of `length` bytes between its data
// and `pipe` (`flags`: the direction, short transfers allowed).
void BuildPipeTransfer(COMMON_PACKET* packet, USBD_PIPE_HANDLE pipe, ULONG length, ULONG flags);
// Submits the packet's URB with its own request to `adapter`; `completion` runs with the
// packet however the transfer ends. The call's status (pending); a transfer the stack has no
// resources for is reported under the name of the calling `routine` and gives
// STATUS_UNSUCCESSFUL.
NTSTATUS SubmitPipeTransfer(PDEVICE_OBJECT adapter, COMMON_PACKET* packet,
                            PIO_COMPLETION_ROUTINE completion, const char* routine);
// Sends a prepared request (next stack location set) down and waits for it, without a
// time-out. The request stays with the caller.
NTSTATUS CallDriverSync(PDEVICE_OBJECT device, PIRP irp);

// Makes a packet of `data_length` bytes with its request, appends it to `list` under
// `lock` and counts it in `count`; null when memory is short.
COMMON_PACKET* AllocCommonPacket(FDO_CONTEXT* fdo, PVOID context, ULONG data_length,
                                 PLIST_ENTRY list, PKSPIN_LOCK lock, PLONG count);
// Frees the packet and its request; unless `unlinked`, first takes it off its list under
// `lock`. Uncounts it in `count`.
void FreeCommonPacket(COMMON_PACKET* packet, BOOLEAN unlinked, PKSPIN_LOCK lock, PLONG count);

// Stopping a pipe waits in steps of kStopWaitStepMs, at most kStopWaitSteps of them per wait.
inline constexpr ULONG kStopWaitSteps = 4;
inline constexpr ULONG kStopWaitStepMs = 50;
// The first packet of `pending`, taken under `lock`; null when the list is empty.
COMMON_PACKET* FirstPendingPacket(PLIST_ENTRY pending, PKSPIN_LOCK lock);
// Stops the transfers of a pipe whose stop flag is already set: gives those in flight a
// moment to end by themselves, then cancels what is still pending one by one, each given a
// wait to leave `pending`. A transfer that ignores its cancel ends the waiting.
void CancelPendingPackets(PLIST_ENTRY pending, PKSPIN_LOCK lock);
// A one-byte packet on the port's VendorPacketList.
COMMON_PACKET* AllocVendorPacket(PDO_CONTEXT* port);
void FreeVendorPacket(PDO_CONTEXT* port, COMMON_PACKET* packet);

// Synchronous vendor requests; all fail with STATUS_UNSUCCESSFUL once StopRequest is set.
NTSTATUS SetVendorCommand(PDO_CONTEXT* port, UCHAR request, UCHAR data, USHORT reg);
// Reads the UART register into the packet's data byte.
NTSTATUS GetVendorCommand(PDO_CONTEXT* port, UCHAR request, USHORT reg, COMMON_PACKET* packet);
NTSTATUS SetAppRegister_0(PDO_CONTEXT* port, UCHAR data, USHORT reg);
NTSTATUS GetAppRegister_0(PDO_CONTEXT* port, USHORT reg, COMMON_PACKET* packet);

// Register access under the port's sticky LastStatus: once a request of the port failed,
// these do nothing (reads give 0) until the next open resets LastStatus.
//
// Synchronous UART register read: the value, 0 on any failure.
UCHAR ReadRegister(PDO_CONTEXT* port, USHORT reg);
// Synchronous UART register write; on success the value becomes the register's SyncShadow.
void WriteRegisterSync(PDO_CONTEXT* port, USHORT reg, UCHAR data);
// Synchronous device register read and write.
UCHAR MyReadAppRegister_0(PDO_CONTEXT* port, USHORT reg);
void WriteAppRegisterSync(PDO_CONTEXT* port, USHORT reg, UCHAR data);

// Queued = 0: ReadRegister. Queued = 1: queues a read for the register worker and returns
// the register's UartShadow as it stands (the fresh value lands there later).
UCHAR MyReadRegister(PDO_CONTEXT* port, USHORT reg, BOOLEAN queued);
// Queues a UART register write for the register worker; returns at once.
void MyWriteRegister(PDO_CONTEXT* port, USHORT reg, UCHAR data);

// Device register read through the adapter, before any port exists.
NTSTATUS MyReadAppRegister_Parent(FDO_CONTEXT* fdo, USHORT reg, PUCHAR value);

// Enable the register queue / disable it and free what waits in it. Always success.
NTSTATUS StartVendorPipeThread(PDO_CONTEXT* port);
NTSTATUS StopVendorPipeThread(PDO_CONTEXT* port);
// Frees every entry of the register queue.
void FreeRegQueue(PDO_CONTEXT* port);
// The register worker: runs the queued accesses in order at PASSIVE_LEVEL.
void SetGetVendorPacketWorkitem(PVOID context);

}  // namespace usbqsd
