// Port functions of the serial port manager.
#include "usbqsd/portfns.h"

#include "usbqsd/bulkin.h"
#include "usbqsd/bulkout.h"
#include "usbqsd/genutils.h"
#include "usbqsd/serfns.h"
#include "usbqsd/serutils.h"
#include "usbqsd/usbutils.h"

namespace usbqsd {

namespace {

// Hold bits of the queue status word: transmission waits for CTS or DSR.
constexpr ULONG kCtsHold = 0x01;
constexpr ULONG kDsrHold = 0x02;

// Trigger value for no read notification. wdmPortSetReadCallBack stores it when no routine is
// given; wdmPortSetWriteCallBack turns it into 0.
constexpr ULONG kNoTrigger = 0xFFFFFFFF;
// A new COM name in the rename control code: UTF-16 "COM", 1 to 3 digits, a zero.
constexpr ULONG kPortNameBytes = kPortNameUnits * sizeof(WCHAR);

PDO_CONTEXT* PortOf(PORT_INFO* record) {
    // The link is made by wdmPortOpenInit, which also points the port back at the record.
    return static_cast<PDO_CONTEXT*>(record->PdoContext);
}

// The port is open when its transmit path runs; a record whose port is gone counts as
// closed.
bool IsClosed(const PDO_CONTEXT* port) {
    return port == nullptr || port->WriteStop;
}

UCHAR ModemShadow(const PDO_CONTEXT* port, const PORT_INFO* record) {
    // A shadow byte registered by wdmPortSetModemStatusShadow takes precedence; until then, and
    // after wdmPortClose clears it, the record's own MsrShadow is read.
    return port->pMsrShadow != nullptr ? *port->pMsrShadow : record->MsrShadow;
}

// Holds the port's lock for a block.
class PortLockGuard {
public:
    explicit PortLockGuard(PDO_CONTEXT* port) : port_(port) {
        // KfAcquireSpinLock raises IRQL to DISPATCH_LEVEL and returns the old level, which the
        // destructor restores; nothing that waits or touches paged memory may run inside a guarded
        // block.
        irql_ = KfAcquireSpinLock(&port_->PortLock);
    }
    ~PortLockGuard() { KfReleaseSpinLock(&port_->PortLock, irql_); }
    PortLockGuard(const PortLockGuard&) = delete;
    PortLockGuard& operator=(const PortLockGuard&) = delete;

private:
    PDO_CONTEXT* port_;
    KIRQL irql_;
};

// Copies `count` bytes into (or out of) a ring of `size` bytes starting at `index`,
// wrapping to its start; returns the index after the last byte.
ULONG CopyIntoRing(PUCHAR ring, ULONG size, ULONG index, const UCHAR* data, ULONG count) {
    // Requires count ≤ size and index < size. first is the part up to the end of the ring, and the
    // rest wraps to its start. With size 8, index 6 and count 5, 2 bytes go to slots 6–7 and 3 to
    // slots 0–2, and the result is 3.
    const ULONG first = count < size - index ? count : size - index;
    RtlCopyMemory(ring + index, data, first);
    RtlCopyMemory(ring, data + first, count - first);
    return (index + count) % size;
}
ULONG CopyOutOfRing(const UCHAR* ring, ULONG size, ULONG index, PUCHAR data, ULONG count) {
    // Splits the copy the same way as CopyIntoRing: index 7 and count 1 in a ring of 8 copy one
    // byte, copy nothing from the start, and return 0.
    const ULONG first = count < size - index ? count : size - index;
    RtlCopyMemory(data, ring + index, first);
    RtlCopyMemory(data + first, ring, count - first);
    return (index + count) % size;
}

ULONG QueueStatusWord(const PDO_CONTEXT* port, const PORT_INFO* record) {
    // missing holds the output flow lines absent from the modem status. With CTS and DSR in
    // OutFlowLines and only CTS up, DSR is missing, so the word gets kDsrHold alone; the XOFF and
    // receive-state bits are ORed in as they stand.
    const UCHAR missing = port->OutFlowLines & static_cast<UCHAR>(~ModemShadow(port, record));
    ULONG word = 0;
    if (missing & MSR_CTS) word |= kCtsHold;
    if (missing & MSR_DSR) word |= kDsrHold;
    return word | (HsFlags(port) & (HS_XOFF_RECEIVED | HS_XOFF_SENT)) |
           (RxStateBits(port) & (RX_EOF_SEEN | RX_IMMEDIATE_DUE));
}

void FillQueueStatus(const PDO_CONTEXT* port, const PORT_INFO* record, ULONG status[3]) {
    // The three words are the hold and state word, the receive queue count and the transmit queue
    // count.
    status[0] = QueueStatusWord(port, record);
    status[1] = record->QInCount;
    status[2] = record->QOutCount;
}

// One side of wdmPortSetup: a given queue replaces the current one; a size alone makes
// (or resizes) the driver's own queue. False when the heap has no room.
bool SetupQueue(PDO_CONTEXT* port, PUCHAR given, ULONG size, USHORT owned_flag, PUCHAR* addr,
                PULONG queue_size) {
    if (given != nullptr) {
        // A driver-owned queue is freed before a caller's buffer replaces it, and the owned flag
        // is cleared, so FreeOwnedQueues never frees a caller's buffer.
        if (port->PortFlags & owned_flag) {
            VMM_HeapFree(*addr, 0);
            port->PortFlags &= ~owned_flag;
        }
        *addr = given;
        *queue_size = size;
        return true;
    }
    // With no buffer and size 0 the current queue and its size stay as they are.
    if (size == 0) return true;
    PUCHAR queue = nullptr;
    // A driver-owned queue is reallocated to the new size; otherwise a new one is allocated. On
    // failure addr, size and the owned flag are left as they were, and false is returned.
    if (port->PortFlags & owned_flag) {
        queue = static_cast<PUCHAR>(VMM_HeapReAllocate(*addr, size, 0));
    } else {
        queue = static_cast<PUCHAR>(VMM_HeapAllocate(size, 0));
    }
    if (queue == nullptr) return false;
    *addr = queue;
    *queue_size = size;
    port->PortFlags |= owned_flag;
    return true;
}

void FreeOwnedQueues(PDO_CONTEXT* port, PORT_INFO* record) {
    if (port->PortFlags & PF_RX_OWNED) {
        VMM_HeapFree(record->QInAddr, 0);
        record->QInAddr = nullptr;
        record->QInSize = 0;
    }
    if (port->PortFlags & PF_TX_OWNED) {
        VMM_HeapFree(record->QOutAddr, 0);
        record->QOutAddr = nullptr;
        record->QOutSize = 0;
    }
    // PF_TX_RING is cleared too, so writes go back to direct-buffer mode until wdmPortSetup sets
    // it again.
    port->PortFlags &= ~(PF_RX_OWNED | PF_TX_OWNED | PF_TX_RING);
}

// Queued read of a UART register, pause, queued write with `bits` set or cleared, pause.
void ChangeUartBits(PDO_CONTEXT* port, USHORT reg, UCHAR bits, bool set) {
    MyReadRegister(port, reg, TRUE);
    DelayMs(kRegisterPauseMs);
    // The value comes from UartShadow after the pause, so the change counts on the queued read
    // having reached the shadow within kRegisterPauseMs. Only `bits` change; the register's other
    // bits are written back as read.
    const UCHAR value = port->UartShadow[reg];
    MyWriteRegister(port, reg, set ? (value | bits) : (value & ~bits));
    DelayMs(kRegisterPauseMs);
}

// Queued read of the MSR, pause; the fresh value goes to the modem status shadow.
UCHAR FetchModemStatus(PDO_CONTEXT* port) {
    MyReadRegister(port, kRegMsr, TRUE);
    DelayMs(kRegisterPauseMs);
    const UCHAR msr = port->UartShadow[kRegMsr];
    // The registered shadow byte is refreshed, so QueueStatusWord and wdmPortWrite see the value
    // just read.
    if (port->pMsrShadow != nullptr) *port->pMsrShadow = msr;
    return msr;
}

// The error bits of the lines in `missing` whose time-out is the smallest.
ULONG TimeoutErrors(const DCB& dcb, UCHAR missing) {
    struct Line {
        UCHAR line;
        ULONG timeout;
        ULONG error;
    };
    const Line lines[] = {{MSR_DCD, dcb.RlsTimeout, CE_RLSDTO},
                          {MSR_DSR, dcb.DsrTimeout, CE_DSRTO},
                          {MSR_CTS, dcb.CtsTimeout, CE_CTSTO}};
    // Two passes: the first finds the smallest time-out among the missing lines, and the second
    // ORs in the error of each missing line with that time-out. DSR and CTS missing with
    // DsrTimeout 100 and CtsTimeout 50 give CE_CTSTO alone; equal time-outs give both; missing 0
    // gives 0.
    ULONG smallest = 0xFFFFFFFF;
    for (const Line& l : lines) {
        if ((missing & l.line) && l.timeout < smallest) smallest = l.timeout;
    }
    ULONG errors = 0;
    for (const Line& l : lines) {
        if ((missing & l.line) && l.timeout == smallest) errors |= l.error;
    }
    return errors;
}

// "COM" followed by 1 to 3 decimal digits and a terminating zero, within the name buffer.
bool IsPortName(const WCHAR* name) {
    // Reads up to name[6]. "COM12" followed by a zero passes; "COM" without a digit fails, and so
    // does "COM1234", whose fourth digit sits where the zero must be.
    if (name[0] != u'C' || name[1] != u'O' || name[2] != u'M') return false;
    ULONG digits = 0;
    while (digits < 3 && name[3 + digits] >= u'0' && name[3 + digits] <= u'9') ++digits;
    return digits >= 1 && name[3 + digits] == 0;
}

// The fields of the DCB selected by one change-mask bit.
struct DcbField {
    ULONG mask;
    SIZE_T offset;
    SIZE_T size;
};
// One mask bit may select more than one field (0x00004 covers XonLim and Parity); MergeDcb reports
// the bit once, whichever of its fields changed.
constexpr DcbField kDcbFields[] = {
    {0x00001, offsetof(DCB, BaudRate), sizeof(ULONG)},
    {0x00002, offsetof(DCB, BitMask), sizeof(ULONG)},
    {0x00004, offsetof(DCB, XonLim), sizeof(ULONG)},
    {0x00004, offsetof(DCB, Parity), sizeof(UCHAR)},
    {0x00008, offsetof(DCB, XoffLim), sizeof(ULONG)},
    {0x00010, offsetof(DCB, ByteSize), sizeof(UCHAR)},
    {0x00040, offsetof(DCB, StopBits), sizeof(UCHAR)},
    {0x00080, offsetof(DCB, XonChar), sizeof(UCHAR)},
    {0x00100, offsetof(DCB, XoffChar), sizeof(UCHAR)},
    {0x00200, offsetof(DCB, ErrorChar), sizeof(UCHAR)},
    {0x00400, offsetof(DCB, EofChar), sizeof(UCHAR)},
    {0x00800, offsetof(DCB, EvtChar1), sizeof(UCHAR)},
    {0x01000, offsetof(DCB, EvtChar2), sizeof(UCHAR)},
    {0x02000, offsetof(DCB, RlsTimeout), sizeof(ULONG)},
    {0x04000, offsetof(DCB, CtsTimeout), sizeof(ULONG)},
    {0x08000, offsetof(DCB, DsrTimeout), sizeof(ULONG)},
    {0x10000, offsetof(DCB, TxDelay), sizeof(ULONG)},
};

// Copies the requested fields of `requested` that differ into `current`; the change mask.
ULONG MergeDcb(DCB* current, const DCB* requested, ULONG request_mask) {
    ULONG changed = 0;
    for (const DcbField& field : kDcbFields) {
        if ((request_mask & field.mask) == 0) continue;
        auto* target = reinterpret_cast<PUCHAR>(current) + field.offset;
        const auto* source = reinterpret_cast<const UCHAR*>(requested) + field.offset;
        // RtlCompareMemory returns the number of matching bytes, so a count below the size means
        // the field differs. A requested BaudRate equal to the current one leaves bit 0x00001 out
        // of the result, and WriteCommDcbState is not asked to rewrite it.
        if (RtlCompareMemory(target, source, field.size) != field.size) {
            RtlCopyMemory(target, source, field.size);
            changed |= field.mask;
        }
    }
    return changed;
}

}  // namespace

// Aggregate initialization fills PORT_FUNCTIONS members in declaration order, so each function's
// place here must follow that order; the two null entries leave those members empty.
const PORT_FUNCTIONS PortFunctionTable = {
    wdmPortSetState,
    wdmPortGetState,
    wdmPortSetup,
    wdmPortTransmitChar,
    wdmPortClose,
    wdmPortGetQueueStatus,
    wdmPortClearError,
    wdmPortSetModemStatusShadow,
    wdmPortGetProperties,
    wdmPortEscapeFunction,
    wdmPortPurge,
    wdmPortSetEventMask,
    wdmPortGetEventMask,
    wdmPortWrite,
    wdmPortRead,
    wdmPortEnableNotification,
    wdmPortSetReadCallBack,
    wdmPortSetWriteCallBack,
    wdmPortGetModemStatus,
    nullptr,
    nullptr,
    wdmPortGetWin32Error,
    wdmPortDeviceIOCtl,
};

BOOLEAN wdmPortOpenInit(PORT_INFO* record) {
    VQ_TRACE("wdmPortOpenInit()...\n");
    // The record and the port are bound both ways before the start. FALSE comes back when no port
    // matches the record or its start fails.
    PDO_CONTEXT* port = FindPdoContextForPort(record);
    if (port == nullptr) return FALSE;
    record->PdoContext = port;
    port->PortInfo = record;
    return NT_SUCCESS(PdoStartDevice(port)) ? TRUE : FALSE;
}

BOOLEAN wdmPortSetState(PORT_INFO* record, const DCB* dcb, ULONG change_mask) {
    VQ_TRACE("wdmPortSetState()...\n");
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    // CheckState validates the request before any field is copied, so a rejected DCB leaves
    // record->Dcb untouched and its code in LastError.
    record->LastError = CheckState(port, dcb, change_mask);
    if (record->LastError != 0) return FALSE;
    const ULONG changed = MergeDcb(&record->Dcb, dcb, change_mask);
    // Only the changed fields are written. Success is read from port->LastStatus, where a
    // non-negative NTSTATUS means success.
    WriteCommDcbState(port, changed);
    return port->LastStatus >= 0 ? TRUE : FALSE;
}

BOOLEAN wdmPortGetState(PORT_INFO* record, DCB* dcb) {
    VQ_TRACE("=====> wdmPortGetState()\n");
    // Reads only the record, so it answers even for a closed port or one without a port.
    RtlCopyMemory(dcb, &record->Dcb, sizeof(DCB));
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortGetState()\n");
    return TRUE;
}

BOOLEAN wdmPortSetup(PORT_INFO* record, PUCHAR rx_queue, ULONG rx_size, PUCHAR tx_queue,
                     ULONG tx_size) {
    VQ_TRACE("=====> wdmPortSetup()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    record->LastError = 0;
    {
        // Counts and indices are reset under the port lock, the same lock the queue counts change
        // under elsewhere.
        PortLockGuard lock(port);
        record->QInCount = record->QInGet = record->QInPut = 0;
        record->QOutCount = record->QOutGet = record->QOutPut = 0;
    }
    // A receive failure returns before the transmit side is touched; a transmit failure leaves the
    // new receive queue in place.
    if (!SetupQueue(port, rx_queue, rx_size, PF_RX_OWNED, &record->QInAddr, &record->QInSize)) {
        return FALSE;
    }
    if (!SetupQueue(port, tx_queue, tx_size, PF_TX_OWNED, &record->QOutAddr, &record->QOutSize)) {
        return FALSE;
    }
    // Ring mode applies when a transmit buffer or size is given. Otherwise wdmPortWrite transmits
    // straight from each caller's buffer.
    if (tx_queue != nullptr || tx_size != 0) port->PortFlags |= PF_TX_RING;
    VQ_TRACE("<===== wdmPortSetup()\n");
    return TRUE;
}

BOOLEAN wdmPortTransmitChar(PORT_INFO* record, UCHAR character) {
    VQ_TRACE("=====> wdmPortTransmitChar()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    // The character is stored and flagged with RX_IMMEDIATE_DUE, which QueueStatusWord also
    // reports, and then KickTx starts the transmit path.
    port->ImmediateChar = character;
    SetRxState(port, RX_IMMEDIATE_DUE);
    KickTx(port);
    VQ_TRACE("<===== wdmPortTransmitChar()\n");
    return TRUE;
}

BOOLEAN wdmPortClose(PORT_INFO* record) {
    VQ_TRACE("=====> wdmPortClose()\n");
    PDO_CONTEXT* port = PortOf(record);
    record->LastError = 0;
    // A record without a port counts as closed, and closing it succeeds.
    if (port == nullptr) return TRUE;
    // The port is stopped before its shadow pointer and owned queues go.
    PdoStopDevice(port);
    port->PortFlags |= PF_CLOSED_MARK;
    port->pMsrShadow = nullptr;
    FreeOwnedQueues(port, record);
    port->PortInfo = nullptr;
    VQ_TRACE("<===== wdmPortClose()\n");
    return TRUE;
}

BOOLEAN wdmPortGetQueueStatus(PORT_INFO* record, ULONG status[3]) {
    VQ_TRACE("=====> wdmPortGetQueueStatus()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    FillQueueStatus(port, record, status);
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortGetQueueStatus()\n");
    return TRUE;
}

BOOLEAN wdmPortClearError(PORT_INFO* record, ULONG status[3], PULONG errors) {
    VQ_TRACE("=====> wdmPortClearError()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    if (status != nullptr) FillQueueStatus(port, record, status);
    *errors = TakeCommErrors(record);
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortClearError()\n");
    return TRUE;
}

BOOLEAN wdmPortSetModemStatusShadow(PORT_INFO* record, PUCHAR shadow) {
    VQ_TRACE("=====> wdmPortSetModemStatusShadow()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr || shadow == nullptr) return FALSE;
    *shadow = ModemShadow(port, record);
    port->pMsrShadow = shadow;
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortSetModemStatusShadow()\n");
    return TRUE;
}

BOOLEAN wdmPortGetProperties(PORT_INFO* record, COMMPROP* properties) {
    VQ_TRACE("=====> wdmPortGetProperties()\n");
    // Zeroed first, so every field not set below reports zero; the current queue sizes are those
    // set by wdmPortSetup.
    RtlZeroMemory(properties, sizeof(COMMPROP));
    properties->wPacketLength = sizeof(COMMPROP);
    properties->wPacketVersion = COMMPROP_VERSION;
    properties->dwServiceMask = SP_SERIALCOMM;
    properties->dwMaxBaud = BAUD_USER;
    properties->dwProvSubType = PST_RS232;
    properties->dwProvCapabilities = PCF_DTRDSR | PCF_RTSCTS | PCF_RLSD | PCF_PARITY_CHECK |
                                     PCF_XONXOFF | PCF_SETXCHAR | PCF_TOTALTIMEOUTS |
                                     PCF_INTTIMEOUTS;
    properties->dwSettableParams = SP_PARITY | SP_BAUD | SP_DATABITS | SP_STOPBITS |
                                   SP_HANDSHAKING | SP_PARITY_CHECK | SP_RLSD;
    properties->dwSettableBaud = BAUD_075 | BAUD_110 | BAUD_134_5 | BAUD_150 | BAUD_300 | BAUD_600 |
                                 BAUD_1200 | BAUD_1800 | BAUD_2400 | BAUD_4800 | BAUD_7200 |
                                 BAUD_9600 | BAUD_14400 | BAUD_19200 | BAUD_38400 | BAUD_56K |
                                 BAUD_USER;
    properties->wSettableData = DATABITS_5 | DATABITS_6 | DATABITS_7 | DATABITS_8;
    properties->wSettableStopParity = STOPBITS_10 | STOPBITS_15 | STOPBITS_20 | PARITY_NONE |
                                      PARITY_ODD | PARITY_EVEN | PARITY_MARK | PARITY_SPACE;
    properties->dwCurrentTxQueue = record->QOutSize;
    properties->dwCurrentRxQueue = record->QInSize;
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortGetProperties()\n");
    return TRUE;
}

BOOLEAN wdmPortEscapeFunction(PORT_INFO* record, ULONG function, ULONG_PTR argument,
                              PULONG output) {
    VQ_TRACE("=====> wdmPortEscapeFunction(): function=x%X\n", function);
    PDO_CONTEXT* port = PortOf(record);
    // A closed port fails before LastError is reset, so an earlier error stays readable.
    if (IsClosed(port)) return FALSE;
    record->LastError = 0;
    switch (function) {
        // Codes 0 and 7 are accepted without effect.
        case 0:
        case 7:
            return TRUE;
        case 1:
            // Codes 1 and 2 set and clear HS_XOFF_RECEIVED; clearing also kicks the transmit path
            // so held data can go.
            SetHsFlags(port, HS_XOFF_RECEIVED);
            return TRUE;
        case 2:
            ClearHsFlags(port, HS_XOFF_RECEIVED);
            KickTx(port);
            return TRUE;
        case 3:
        case 4:
            // Codes 3 and 5 set MCR bits and codes 4 and 6 clear them, each through a read, pause,
            // write and pause.
            ChangeUartBits(port, kRegMcr, MCR_RTS, function == 3);
            return TRUE;
        case 5:
        case 6:
            ChangeUartBits(port, kRegMcr, MCR_DTR, function == 5);
            return TRUE;
        case 10:
        case 11:
            // Without an output word, codes 10 and 11 fall through to the unsupported-escape
            // error.
            if (output == nullptr) break;
            *output = 0;
            VQ_TRACE("Escape GETCOMBASEIRQx: returning 0.\n");
            return TRUE;
        case 12:
            // HS_BREAK is set before the break bit goes on, and cleared before it goes off.
            SetHsFlags(port, HS_BREAK);
            ChangeUartBits(port, kRegLcr, LCR_BREAK, true);
            return TRUE;
        case 13:
            ClearHsFlags(port, HS_BREAK);
            ChangeUartBits(port, kRegLcr, LCR_BREAK, false);
            return TRUE;
        case 16:
            // Codes 16 and 21 set and clear PF_CLOSED_MARK, which wdmPortClose also sets.
            port->PortFlags |= PF_CLOSED_MARK;
            return TRUE;
        case 19:
            // The argument is taken as a ULONG pointer; wdmPortSetReadCallBack zeroes the ULONG it
            // points at when the receive queue is empty.
            port->pLastReceiveTime = reinterpret_cast<PULONG>(argument);
            return TRUE;
        case 20:
            port->PortFlags |= PF_IGNORE_ERRORS;
            return TRUE;
        case 21:
            port->PortFlags &= ~PF_CLOSED_MARK;
            return TRUE;
        case 200:
            // Reports the next receive byte without consuming it: QInGet and QInCount stay
            // unchanged, and an empty queue fails.
            if (record->QInCount == 0 || output == nullptr) return FALSE;
            *output = record->QInAddr[record->QInGet];
            return TRUE;
        default:
            break;
    }
    // Reached by unknown codes and by codes 10 and 11 without an output word.
    record->LastError = kErrorUnsupportedEscape;
    return FALSE;
}

BOOLEAN wdmPortPurge(PORT_INFO* record, ULONG which) {
    VQ_TRACE("=====> wdmPortPurge()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    record->LastError = 0;
    // which 0 empties the transmit queue and 1 the receive queue; any other value changes nothing
    // and still succeeds.
    if (which == 0) {
        bool notify = false;
        {
            PortLockGuard lock(port);
            // Notifies only when queued bytes were dropped and a write trigger is set. The bit is
            // set under the lock, but the notify procedure runs after the lock is released,
            // outside the spin lock.
            notify = record->QOutCount != 0 && port->WriteTrigger != 0;
            record->QOutCount = record->QOutGet = record->QOutPut = 0;
            if (notify) SetNotifyBits(port, kTransmitNotified);
        }
        if (notify) CallNotifyProc(port, kNotifyTransmit);
    } else if (which == 1) {
        {
            PortLockGuard lock(port);
            record->QInCount = record->QInGet = record->QInPut = 0;
            ClearNotifyBits(port, kReceiveNotified);
        }
        // SendXon runs after the lock is dropped, as in wdmPortRead when the queue falls to
        // XonLim.
        SendXon(port);
    }
    VQ_TRACE("<===== wdmPortPurge()\n");
    return TRUE;
}

BOOLEAN wdmPortSetEventMask(PORT_INFO* record, ULONG mask, PULONG events) {
    VQ_TRACE("=====> wdmPortSetEventMask()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    port->EventMask = mask;
    // A null events pointer keeps the one registered before.
    if (events != nullptr) port->pEvent = events;
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortSetEventMask()\n");
    return TRUE;
}

BOOLEAN wdmPortGetEventMask(PORT_INFO* record, ULONG clear_mask, PULONG events) {
    VQ_TRACE("=====> wdmPortGetEventMask()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    {
        PortLockGuard lock(port);
        *events = DetectedEvents(port);
        KeepDetectedEvents(port, ~clear_mask);
    }
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortGetEventMask()\n");
    return TRUE;
}

BOOLEAN wdmPortWrite(PORT_INFO* record, const UCHAR* buffer, ULONG count, PULONG written) {
    VQ_TRACE("<===== wdmPortWrite() NumBWrite: %d\n", count);
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    // InPortWrite stays 1 for the whole call, and wdmPortSetWriteCallBack refuses while it is set.
    port->InPortWrite = 1;
    // When a line in TimeoutLines is absent from the modem status, the write accepts nothing: it
    // latches the time-out errors TimeoutErrors picks and reports 0 bytes written, with success.
    const UCHAR missing = port->TimeoutLines & static_cast<UCHAR>(~ModemShadow(port, record));
    ULONG n = 0;
    if (missing != 0) {
        AddCommErrors(record, TimeoutErrors(record->Dcb, missing));
    } else if (port->PortFlags & PF_TX_RING) {
        // Ring mode accepts as many bytes as there is free room. With QOutSize 256 and 200 bytes
        // queued, a 100-byte write takes 56, and the shortfall latches CE_TXFULL below.
        const ULONG space = record->QOutSize - record->QOutCount;
        n = count < space ? count : space;
        if (n != 0) {
            // The bytes are copied before QOutCount grows under the lock, so the count covers only
            // bytes already in place.
            record->QOutPut =
                CopyIntoRing(record->QOutAddr, record->QOutSize, record->QOutPut, buffer, n);
        }
        PortLockGuard lock(port);
        record->QOutCount += n;
        // Once the queue reaches the write trigger, the transmit-notified bit is cleared, so a
        // notification can be given again as the queue drains.
        if (record->QOutCount >= port->WriteTrigger) ClearNotifyBits(port, kTransmitNotified);
    } else {
        PortLockGuard lock(port);
        // Direct mode: the transmit queue points into the caller's buffer, and all `count` bytes
        // are accepted; the next write or setup replaces it.
        record->QOutAddr = const_cast<PUCHAR>(buffer);
        record->QOutSize = record->QOutCount = count;
        record->QOutGet = record->QOutPut = 0;
        if (count >= port->WriteTrigger) ClearNotifyBits(port, kTransmitNotified);
        n = count;
    }
    // The transmit path is kicked only when no time-out line is missing.
    if (missing == 0) {
        KickTx(port);
        if (n < count) AddCommErrors(record, CE_TXFULL);
    }
    *written = n;
    record->LastError = 0;
    VQ_TRACE("<===== wdmPortWrite() *lpNumBWritten: %d\n", n);
    port->InPortWrite = 0;
    return TRUE;
}

BOOLEAN wdmPortRead(PORT_INFO* record, PUCHAR buffer, ULONG count, PULONG read) {
    VQ_TRACE("=====> wdmPortRead() NumBToRead: %d\n", count);
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    const ULONG errors = CommErrors(record);
    // Latched errors block reading unless PF_IGNORE_ERRORS is set (escape code 20). Their bits
    // become LastError, and nothing is read.
    if ((port->PortFlags & PF_IGNORE_ERRORS) == 0 && errors != 0) {
        record->LastError = static_cast<LONG>(errors);
        return FALSE;
    }
    port->InPortRead = 1;
    record->LastError = 0;
    *read = 0;
    ULONG available = 0;
    {
        // Taken under the lock the bytes were counted under, so that they are seen too.
        PortLockGuard lock(port);
        available = record->QInCount;
    }
    // Takes the smaller of the request and the queued bytes: asking for 10 with 4 queued reads 4.
    const ULONG n = count < available ? count : available;
    if (n != 0) {
        // The copy happens outside the lock, and the count drops only afterwards under it, so the
        // bytes being copied still count as queued.
        record->QInGet = CopyOutOfRing(record->QInAddr, record->QInSize, record->QInGet, buffer, n);
        {
            PortLockGuard lock(port);
            record->QInCount -= n;
            ClearNotifyBits(port, kReceiveNotified);
        }
        *read = n;
        // With XonLim 100, a read that leaves 100 bytes or fewer queued calls SendXon.
        if (record->QInCount <= record->Dcb.XonLim) SendXon(port);
    }
    VQ_TRACE("<===== wdmPortRead() *lpNumBRead: %d\n", n);
    port->InPortRead = 0;
    return TRUE;
}

BOOLEAN wdmPortEnableNotification(PORT_INFO* record, PNOTIFY_PROC routine, ULONG reference_data) {
    VQ_TRACE("=====> wdmPortEnableNotification()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr) return FALSE;
    record->LastError = 0;
    // Notification is switched off while the routine and its data change, and on again only for a
    // non-null routine.
    ClearNotifyBits(port, kEventNotifyEnabled);
    port->EventNotify = routine;
    port->EventRefData = reference_data;
    if (routine != nullptr) {
        SetNotifyBits(port, kEventNotifyEnabled);
        // Events already pending that the mask selects are reported at once instead of waiting for
        // the next one.
        if (DetectedEvents(port) & port->EventMask) CallNotifyProc(port, kNotifyEvent);
    }
    VQ_TRACE("<===== wdmPortEnableNotification()\n");
    return TRUE;
}

BOOLEAN wdmPortSetReadCallBack(PORT_INFO* record, ULONG trigger, PNOTIFY_PROC routine,
                               ULONG reference_data) {
    PDO_CONTEXT* port = PortOf(record);
    // Refused while wdmPortRead is running (InPortRead).
    if (port == nullptr || port->InPortRead) return FALSE;
    VQ_TRACE("=====> wdmPortSetReadCallBack()\n");
    // The trigger is clamped to the receive queue size, with kNoTrigger kept as it is: a 4096
    // trigger on a 1024-byte queue becomes 1024. A null routine turns off the trigger.
    if (trigger != kNoTrigger && trigger > record->QInSize) trigger = record->QInSize;
    if (routine == nullptr) trigger = kNoTrigger;
    port->ReadNotify = routine;
    port->ReadRefData = reference_data;
    port->ReadTrigger = trigger;
    // With nothing queued, the ULONG registered by escape code 19 is zeroed.
    if (record->QInCount == 0 && port->pLastReceiveTime != nullptr) *port->pLastReceiveTime = 0;
    VQ_TRACE("<===== wdmPortSetReadCallBack()\n");
    return TRUE;
}

BOOLEAN wdmPortSetWriteCallBack(PORT_INFO* record, ULONG trigger, PNOTIFY_PROC routine,
                                ULONG reference_data) {
    PDO_CONTEXT* port = PortOf(record);
    if (port == nullptr || port->InPortWrite) return FALSE;
    VQ_TRACE("=====> wdmPortSetWriteCallBack()\n");
    // kNoTrigger and a null routine both give trigger 0. Clamping applies only in ring mode,
    // because in direct mode QOutSize is just the last write's length.
    if (trigger == kNoTrigger) trigger = 0;
    if ((port->PortFlags & PF_TX_RING) && trigger > record->QOutSize) trigger = record->QOutSize;
    if (routine == nullptr) trigger = 0;
    port->WriteNotify = routine;
    port->WriteRefData = reference_data;
    port->WriteTrigger = trigger;
    // A queue already below the trigger is marked as notified.
    if (record->QOutCount < trigger) SetNotifyBits(port, kTransmitNotified);
    VQ_TRACE("<===== wdmPortSetWriteCallBack()\n");
    return TRUE;
}

BOOLEAN wdmPortGetModemStatus(PORT_INFO* record, PULONG status) {
    VQ_TRACE("=====> wdmPortGetModemStatus()\n");
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    *status = FetchModemStatus(port) & MSR_LINES;
    VQ_TRACE("<===== wdmPortGetModemStatus()\n");
    return TRUE;
}

BOOLEAN wdmPortGetWin32Error(PORT_INFO* record, PULONG error) {
    VQ_TRACE("wdmPortGetWin32Error()...\n");
    *error = static_cast<ULONG>(record->LastError);
    return TRUE;
}

BOOLEAN wdmPortDeviceIOCtl(PORT_INFO* record, ULONG code, PVOID input, ULONG input_size,
                           PVOID output, ULONG output_size, PULONG returned) {
    VQ_TRACE("wdmPortDeviceIOCtl called for COM port\n");
    // RefuseDeviceIoctl is checked before the port, so a refusing record fails even without a
    // port.
    if (record->RefuseDeviceIoctl) return FALSE;
    PDO_CONTEXT* port = PortOf(record);
    if (IsClosed(port)) return FALSE;
    VQ_TRACE("PortDeviceIOCtl for Parallel Port!\n");
    const bool word_out = output != nullptr && output_size >= sizeof(ULONG);
    const bool word_in = input != nullptr && input_size >= sizeof(ULONG);
    switch (code) {
        case IOCTL_SERIAL_GET_MCR: {
            if (!word_out) return FALSE;
            // Returns SyncShadow's MCR without reading the register; ChangeUartBits works on
            // UartShadow instead.
            const ULONG mcr = port->SyncShadow[kRegMcr];
            VQ_TRACE("wdmPortDeviceIoctl - Get ModedmControl val=0x%x\n", mcr);
            *static_cast<PULONG>(output) = mcr;
            if (returned != nullptr) *returned = sizeof(ULONG);
            return TRUE;
        }
        case IOCTL_SERIAL_SET_MCR: {
            if (!word_in) return FALSE;
            // Only the low byte of the input word is written.
            const UCHAR mcr = static_cast<UCHAR>(*static_cast<const ULONG*>(input));
            VQ_TRACE("wdmPortDeviceIoctl - Set ModedmControl val=0x%x\n", mcr);
            WriteRegisterSync(port, kRegMcr, mcr);
            if (returned != nullptr) *returned = sizeof(ULONG);
            return TRUE;
        }
        case IOCTL_SERIAL_GET_MSR: {
            if (!word_out) return FALSE;
            VQ_TRACE("wdmPortDeviceIoctl - Get ModemStatus val=0x%x\n", port->UartShadow[kRegMsr]);
            const UCHAR msr = FetchModemStatus(port);
            VQ_TRACE("<===== wdmPortGetModemStatus()\n");
            *static_cast<PULONG>(output) = msr & MSR_LINES;
            if (returned != nullptr) *returned = sizeof(ULONG);
            return TRUE;
        }
        case IOCTL_SERIAL_GET_IN_VAL:
            if (!word_out) return FALSE;
            *static_cast<PULONG>(output) = 0x123456;
            VQ_TRACE("wdmPortDeviceIoctl - Get in val=0x%x\n", 0x123456);
            return FALSE;
        case IOCTL_SERIAL_COM_CHANGE_VELQUIN: {
            // Both buffers must hold kPortNameBytes; the output gets the accepted name back.
            if (input == nullptr || input_size < kPortNameBytes || output == nullptr ||
                output_size < kPortNameBytes) {
                return FALSE;
            }
            WCHAR name[kPortNameUnits];
            // Validation runs on a local copy, so the name checked is the same name that is stored
            // and echoed.
            RtlCopyMemory(name, input, kPortNameBytes);
            if (!IsPortName(name)) return FALSE;
            VQ_TRACE(" PdoContext->RegPortName : %S\n", port->RegPortName);
            FDO_CONTEXT* fdo = ParentOf(port);
            // RegPortName is written under the adapter's PDO list mutex, which AnswerBusRelations
            // also holds while it walks the ports.
            ExAcquireFastMutex(&fdo->PdoListMutex);
            RtlCopyMemory(port->RegPortName, name, kPortNameBytes);
            ExReleaseFastMutex(&fdo->PdoListMutex);
            RtlCopyMemory(output, name, kPortNameBytes);
            VQ_TRACE(" PdoContext->RegPortName : %S\n", port->RegPortName);
            VQ_TRACE(" wdmPortDeviceIoctl - IOCTL_SERIAL_COM_CHANGE_VELQUIN\n");
            return TRUE;
        }
        default:
            VQ_TRACE("PortDeviceIOCtl - unhandled ioctl - 0x%x\n", code);
            return FALSE;
    }
}

}  // namespace usbqsd
