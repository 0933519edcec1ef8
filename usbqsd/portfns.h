#pragma once
// The port record the companion port driver of the serial port manager shares with the
// driver, its line settings record (DCB), the table of port functions handed out by
// VQUSBSR_SharePortInfo, and the open routine.
//
// The record's fields keep their order and widths; pointers are the host's, so the byte
// offsets after the first pointer differ from the 32-bit layout (noted per field).
#include "platform/wdm/wdm.h"
#include "usbqsd/devobjs.h"

namespace usbqsd {

// Line settings (the platform's layout, 48 bytes).
struct DCB {
    ULONG DCBLength;
    ULONG BaudRate;  // bits per second, or a rate index 0xFF10 + k
    ULONG BitMask;
    ULONG XonLim;
    ULONG XoffLim;
    USHORT wReserved;
    UCHAR ByteSize;
    UCHAR Parity;
    UCHAR StopBits;
    UCHAR XonChar;
    UCHAR XoffChar;
    UCHAR ErrorChar;
    UCHAR EofChar;
    UCHAR EvtChar1;
    UCHAR EvtChar2;
    UCHAR bReserved;
    ULONG RlsTimeout;
    ULONG CtsTimeout;
    ULONG DsrTimeout;
    ULONG TxDelay;
};
static_assert(sizeof(DCB) == 48);

inline constexpr ULONG kPortFunctionCount = 23;

// The port functions in the serial port manager's slot order; empty slots stay null.
struct PORT_FUNCTIONS {
    PVOID Entry[kPortFunctionCount];
};

typedef BOOLEAN (*PPORT_OPEN_INIT)(PORT_INFO* record);
typedef void (*PPORT_REMOVE)(PORT_INFO* record);

struct PORT_INFO {
    // The serial port manager's port data (32-bit offsets in the comments).
    UCHAR Reserved0[0x0C];
    LONG LastError;  // 0x0C
    UCHAR Reserved1[0x20];
    ULONG DetectedEvents;  // 0x30
    ULONG CommError;       // 0x34
    UCHAR MsrShadow;       // 0x38
    UCHAR Reserved2[2];
    UCHAR DiscardOutput;  // 0x3B, bit 0: the transmit queue is emptied
    PUCHAR QInAddr;       // 0x3C
    ULONG QInSize;
    PUCHAR QOutAddr;
    ULONG QOutSize;
    ULONG QInCount;  // 0x4C
    ULONG QInGet;
    ULONG QInPut;
    ULONG QOutCount;
    ULONG QOutGet;
    ULONG QOutPut;  // 0x60
    UCHAR Reserved3[0x24];
    ULONG LastReceiveTime;  // 0x88
    UCHAR Reserved4[0x08];
    DCB Dcb;  // 0x94
    // The companion's extension.
    UCHAR Reserved5[0x04];
    PCSTR PortName;             // 0xC8, the COM name, zero-terminated ASCII
    PPORT_REMOVE RemoveNotify;  // 0xCC, called when the port's PDO is removed
    UCHAR Reserved6[0x0C];
    UCHAR RefuseDeviceIoctl;              // 0xDC, not 0: every control code is refused
    const PORT_FUNCTIONS* PortFunctions;  // 0xE0, set by VQUSBSR_SharePortInfo
    PPORT_OPEN_INIT OpenInit;             // 0xE4, set by VQUSBSR_SharePortInfo
    PDO_CONTEXT* PdoContext;              // 0xE8, set by wdmPortOpenInit
};

extern const PORT_FUNCTIONS PortFunctionTable;

// Binds the record to the port of its name and starts the port. FALSE when no port has
// that name or the start failed.
BOOLEAN wdmPortOpenInit(PORT_INFO* record);

}  // namespace usbqsd
