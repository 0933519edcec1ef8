#pragma once
// The records the serial port manager (VCOMM) shares with a port driver: the port record
// PORT_INFO with its line settings (DCB), the table of port functions a port driver hands
// out, and the notification routine type.
//
// On the original 32-bit platform the record's byte offsets are the interface between the
// port driver and the serial port manager's companion. Every field keeps its order and its
// width; pointers are the host's, so on a 64-bit build the offsets after the first pointer
// move. Both sides therefore share this declaration instead of raw offsets; a 32-bit build
// checks the designed offsets below.
#include <cstddef>
#include <cstdint>

#include "platform/wdm/nt_types.h"

// Line settings (48 bytes).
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

// BitMask bits.
inline constexpr ULONG fBinary = 0x0001;
inline constexpr ULONG fRTSDisable = 0x0002;
inline constexpr ULONG fParity = 0x0004;
inline constexpr ULONG fOutXCTSFlow = 0x0008;
inline constexpr ULONG fOutXDSRFlow = 0x0010;
inline constexpr ULONG fEnqAck = 0x0020;
inline constexpr ULONG fEtxAck = 0x0040;
inline constexpr ULONG fDTRDisable = 0x0080;
inline constexpr ULONG fOutX = 0x0100;
inline constexpr ULONG fInX = 0x0200;
inline constexpr ULONG fPErrChar = 0x0400;
inline constexpr ULONG fNullStrip = 0x0800;
inline constexpr ULONG fDTRFlow = 0x2000;
inline constexpr ULONG fRTSFlow = 0x4000;

struct PORT_INFO;

// A notification routine: the port record, the reference data given with the routine, the
// code (1 receive, 2 transmit, 4 event) and the current detected-events word.
typedef void (*PNOTIFY_PROC)(PORT_INFO* port, ULONG reference_data, ULONG code, ULONG events);
inline constexpr ULONG CN_RECEIVE = 1;
inline constexpr ULONG CN_TRANSMIT = 2;
inline constexpr ULONG CN_EVENT = 4;

typedef BOOLEAN (*PPORT_OPEN_INIT)(PORT_INFO* record);
typedef void (*PPORT_REMOVE)(PORT_INFO* record);

// The communications properties record that GetProperties fills.
struct COMMPROP {
    USHORT wPacketLength;
    USHORT wPacketVersion;
    ULONG dwServiceMask;
    ULONG dwReserved1;
    ULONG dwMaxTxQueue;
    ULONG dwMaxRxQueue;
    ULONG dwMaxBaud;
    ULONG dwProvSubType;
    ULONG dwProvCapabilities;
    ULONG dwSettableParams;
    ULONG dwSettableBaud;
    USHORT wSettableData;
    USHORT wSettableStopParity;
    ULONG dwCurrentTxQueue;
    ULONG dwCurrentRxQueue;
    ULONG dwProvSpec1;
    ULONG dwProvSpec2;
    USHORT wcProvChar[2];
};
static_assert(sizeof(COMMPROP) == 64);

// Values of the communications properties.
inline constexpr USHORT COMMPROP_VERSION = 2;       // wPacketVersion
inline constexpr ULONG SP_SERIALCOMM = 0x00000001;  // dwServiceMask: a serial port
inline constexpr ULONG PST_RS232 = 0x00000001;      // dwProvSubType
// dwProvCapabilities.
inline constexpr ULONG PCF_DTRDSR = 0x0001;
inline constexpr ULONG PCF_RTSCTS = 0x0002;
inline constexpr ULONG PCF_RLSD = 0x0004;
inline constexpr ULONG PCF_PARITY_CHECK = 0x0008;
inline constexpr ULONG PCF_XONXOFF = 0x0010;
inline constexpr ULONG PCF_SETXCHAR = 0x0020;
inline constexpr ULONG PCF_TOTALTIMEOUTS = 0x0040;
inline constexpr ULONG PCF_INTTIMEOUTS = 0x0080;
// dwSettableParams.
inline constexpr ULONG SP_PARITY = 0x0001;
inline constexpr ULONG SP_BAUD = 0x0002;
inline constexpr ULONG SP_DATABITS = 0x0004;
inline constexpr ULONG SP_STOPBITS = 0x0008;
inline constexpr ULONG SP_HANDSHAKING = 0x0010;
inline constexpr ULONG SP_PARITY_CHECK = 0x0020;
inline constexpr ULONG SP_RLSD = 0x0040;
// dwMaxBaud and dwSettableBaud: one bit per standard rate, BAUD_USER for any other.
inline constexpr ULONG BAUD_075 = 0x00000001;
inline constexpr ULONG BAUD_110 = 0x00000002;
inline constexpr ULONG BAUD_134_5 = 0x00000004;
inline constexpr ULONG BAUD_150 = 0x00000008;
inline constexpr ULONG BAUD_300 = 0x00000010;
inline constexpr ULONG BAUD_600 = 0x00000020;
inline constexpr ULONG BAUD_1200 = 0x00000040;
inline constexpr ULONG BAUD_1800 = 0x00000080;
inline constexpr ULONG BAUD_2400 = 0x00000100;
inline constexpr ULONG BAUD_4800 = 0x00000200;
inline constexpr ULONG BAUD_7200 = 0x00000400;
inline constexpr ULONG BAUD_9600 = 0x00000800;
inline constexpr ULONG BAUD_14400 = 0x00001000;
inline constexpr ULONG BAUD_19200 = 0x00002000;
inline constexpr ULONG BAUD_38400 = 0x00004000;
inline constexpr ULONG BAUD_56K = 0x00008000;
inline constexpr ULONG BAUD_USER = 0x10000000;
// wSettableData.
inline constexpr USHORT DATABITS_5 = 0x0001;
inline constexpr USHORT DATABITS_6 = 0x0002;
inline constexpr USHORT DATABITS_7 = 0x0004;
inline constexpr USHORT DATABITS_8 = 0x0008;
// wSettableStopParity.
inline constexpr USHORT STOPBITS_10 = 0x0001;
inline constexpr USHORT STOPBITS_15 = 0x0002;
inline constexpr USHORT STOPBITS_20 = 0x0004;
inline constexpr USHORT PARITY_NONE = 0x0100;
inline constexpr USHORT PARITY_ODD = 0x0200;
inline constexpr USHORT PARITY_EVEN = 0x0400;
inline constexpr USHORT PARITY_MARK = 0x0800;
inline constexpr USHORT PARITY_SPACE = 0x1000;

// The port functions, in the serial port manager's slot order.
struct PORT_FUNCTIONS {
    BOOLEAN (*SetState)(PORT_INFO* port, const DCB* dcb, ULONG change_mask);
    BOOLEAN (*GetState)(PORT_INFO* port, DCB* dcb);
    BOOLEAN(*Setup)
    (PORT_INFO* port, PUCHAR rx_queue, ULONG rx_size, PUCHAR tx_queue, ULONG tx_size);
    BOOLEAN (*TransmitChar)(PORT_INFO* port, UCHAR character);
    BOOLEAN (*Close)(PORT_INFO* port);
    BOOLEAN (*GetQueueStatus)(PORT_INFO* port, ULONG status[3]);
    BOOLEAN (*ClearError)(PORT_INFO* port, ULONG status[3], PULONG errors);
    BOOLEAN (*SetModemStatusShadow)(PORT_INFO* port, PUCHAR shadow);
    BOOLEAN (*GetProperties)(PORT_INFO* port, COMMPROP* properties);
    BOOLEAN (*EscapeFunction)(PORT_INFO* port, ULONG function, ULONG_PTR argument, PULONG output);
    BOOLEAN (*Purge)(PORT_INFO* port, ULONG which);
    BOOLEAN (*SetEventMask)(PORT_INFO* port, ULONG mask, PULONG events);
    BOOLEAN (*GetEventMask)(PORT_INFO* port, ULONG clear_mask, PULONG events);
    BOOLEAN (*Write)(PORT_INFO* port, const UCHAR* buffer, ULONG count, PULONG written);
    BOOLEAN (*Read)(PORT_INFO* port, PUCHAR buffer, ULONG count, PULONG read);
    BOOLEAN (*EnableNotification)(PORT_INFO* port, PNOTIFY_PROC routine, ULONG reference_data);
    BOOLEAN(*SetReadCallBack)
    (PORT_INFO* port, ULONG trigger, PNOTIFY_PROC routine, ULONG reference_data);
    BOOLEAN(*SetWriteCallBack)
    (PORT_INFO* port, ULONG trigger, PNOTIFY_PROC routine, ULONG reference_data);
    BOOLEAN (*GetModemStatus)(PORT_INFO* port, PULONG status);
    PVOID GetCommConfig;  // not offered
    PVOID SetCommConfig;  // not offered
    BOOLEAN (*GetWin32Error)(PORT_INFO* port, PULONG error);
    BOOLEAN(*DeviceIOCtl)
    (PORT_INFO* port, ULONG code, PVOID input, ULONG input_size, PVOID output, ULONG output_size,
     PULONG returned);
};
inline constexpr ULONG kPortFunctionCount = 23;
static_assert(sizeof(PORT_FUNCTIONS) == kPortFunctionCount * sizeof(PVOID));

struct PORT_INFO {
    // The serial port manager's port data (the first 196 bytes on the 32-bit platform).
    UCHAR Reserved0[0x0C];
    LONG LastError;
    UCHAR Reserved1[0x20];
    ULONG DetectedEvents;
    ULONG CommError;
    UCHAR MsrShadow;
    UCHAR Reserved2[2];
    UCHAR DiscardOutput;  // bit 0: the transmit queue is emptied
    PUCHAR QInAddr;
    ULONG QInSize;
    PUCHAR QOutAddr;
    ULONG QOutSize;
    ULONG QInCount;
    ULONG QInGet;
    ULONG QInPut;
    ULONG QOutCount;
    ULONG QOutGet;
    ULONG QOutPut;
    UCHAR Reserved3[0x24];
    ULONG LastReceiveTime;
    UCHAR Reserved4[0x08];
    DCB Dcb;
    // The companion's extension.
    UCHAR Reserved5[0x04];
    PCSTR PortName;             // the COM name, zero-terminated ASCII
    PPORT_REMOVE RemoveNotify;  // called when the port's device object is removed
    UCHAR Reserved6[0x0C];
    UCHAR RefuseDeviceIoctl;              // not 0: every control code is refused
    const PORT_FUNCTIONS* PortFunctions;  // filled by the port driver's share service
    PPORT_OPEN_INIT OpenInit;             // filled by the port driver's share service
    PVOID PdoContext;                     // the port driver's port, set at open
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(PORT_INFO, LastError) == 0x0C);
static_assert(offsetof(PORT_INFO, DetectedEvents) == 0x30);
static_assert(offsetof(PORT_INFO, CommError) == 0x34);
static_assert(offsetof(PORT_INFO, MsrShadow) == 0x38);
static_assert(offsetof(PORT_INFO, DiscardOutput) == 0x3B);
static_assert(offsetof(PORT_INFO, QInAddr) == 0x3C);
static_assert(offsetof(PORT_INFO, QInSize) == 0x40);
static_assert(offsetof(PORT_INFO, QOutAddr) == 0x44);
static_assert(offsetof(PORT_INFO, QOutSize) == 0x48);
static_assert(offsetof(PORT_INFO, QInCount) == 0x4C);
static_assert(offsetof(PORT_INFO, QOutPut) == 0x60);
static_assert(offsetof(PORT_INFO, LastReceiveTime) == 0x88);
static_assert(offsetof(PORT_INFO, Dcb) == 0x94);
static_assert(offsetof(PORT_INFO, PortName) == 0xC8);
static_assert(offsetof(PORT_INFO, RemoveNotify) == 0xCC);
static_assert(offsetof(PORT_INFO, RefuseDeviceIoctl) == 0xDC);
static_assert(offsetof(PORT_INFO, PortFunctions) == 0xE0);
static_assert(offsetof(PORT_INFO, OpenInit) == 0xE4);
static_assert(offsetof(PORT_INFO, PdoContext) == 0xE8);
#endif
