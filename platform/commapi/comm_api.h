#pragma once
// A Win32-style communications API for programs: open a COM port by name ("\\.\COM3" or
// "COM3"), read and write with the time-outs that programs expect, line settings, queues,
// purge, escape functions, modem status, event mask and wait, errors and the port driver's
// control codes.
//
// `CommApi` is the interface programs use; `PortManagerCommApi` runs it on the serial port
// manager in the same process. Every call returns false on failure and leaves the reason
// for GetLastError. A handle is used from one thread at a time.
#include <cstdint>
#include <string_view>

#include "platform/vcomm/port_info.h"

namespace platform::commapi {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;

inline constexpr DWORD MAXDWORD = 0xFFFFFFFF;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

// Error codes.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_DEVICE_REMOVED = 1617;

// DTR and RTS control.
inline constexpr BYTE DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2;
inline constexpr BYTE RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2;
// Parity and stop bits.
inline constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

// Line settings as programs see them.
struct DCB {
    DWORD BaudRate = 9600;
    bool fBinary = true;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    BYTE fDtrControl = DTR_CONTROL_ENABLE;
    bool fOutX = false;
    bool fInX = false;
    bool fErrorChar = false;
    bool fNull = false;
    BYTE fRtsControl = RTS_CONTROL_ENABLE;
    bool fAbortOnError = false;  // reads fail while comm errors are pending
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;

    bool operator==(const DCB&) const = default;
};

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;

    bool operator==(const COMMTIMEOUTS&) const = default;
};

struct COMSTAT {
    bool fCtsHold = false;
    bool fDsrHold = false;
    bool fXoffHold = false;
    bool fXoffSent = false;
    bool fEof = false;
    bool fTxim = false;
    DWORD cbInQue = 0;
    DWORD cbOutQue = 0;

    bool operator==(const COMSTAT&) const = default;
};

// Comm errors (ClearCommError).
inline constexpr DWORD CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004,
                       CE_FRAME = 0x0008, CE_BREAK = 0x0010, CE_CTSTO = 0x0020, CE_DSRTO = 0x0040,
                       CE_RLSDTO = 0x0080, CE_TXFULL = 0x0100;
// Events (SetCommMask, WaitCommEvent).
inline constexpr DWORD EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008,
                       EV_DSR = 0x0010, EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080,
                       EV_RING = 0x0100;
// Purge flags.
inline constexpr DWORD PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4,
                       PURGE_RXCLEAR = 0x8;
// Escape functions.
inline constexpr DWORD SETXOFF = 1, SETXON = 2, SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6,
                       RESETDEV = 7, SETBREAK = 8, CLRBREAK = 9;
// Modem status.
inline constexpr DWORD MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;

// The port that CreateFile's name names: "\\.\COM3" and "COM3" both name COM3.
inline std::string_view PortNameOf(std::string_view name) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
    return name;
}

// An open port; each implementation keeps its own record behind it.
struct CommFile {
    virtual ~CommFile() = default;
};
using HANDLE = CommFile*;
inline const HANDLE INVALID_HANDLE_VALUE = nullptr;

class CommApi {
public:
    virtual ~CommApi() = default;

    // Opens the port exclusively; INVALID_HANDLE_VALUE on failure (ERROR_ACCESS_DENIED when
    // it is open already, ERROR_FILE_NOT_FOUND when there is no such port).
    virtual HANDLE CreateFile(std::string_view name) = 0;
    virtual bool CloseHandle(HANDLE file) = 0;

    // Reads up to `count` bytes as the time-outs say; `*read` may be less than `count`
    // when a time-out ends the read (still success).
    virtual bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read) = 0;
    // Queues `count` bytes for sending, waiting for room as the time-outs say.
    virtual bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) = 0;
    // Waits until the transmit queue is empty.
    virtual bool FlushFileBuffers(HANDLE file) = 0;

    virtual bool GetCommState(HANDLE file, DCB* dcb) = 0;
    virtual bool SetCommState(HANDLE file, const DCB& dcb) = 0;
    virtual bool SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) = 0;
    virtual bool GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) = 0;
    virtual bool SetCommTimeouts(HANDLE file, const COMMTIMEOUTS& timeouts) = 0;
    virtual bool PurgeComm(HANDLE file, DWORD flags) = 0;
    virtual bool EscapeCommFunction(HANDLE file, DWORD function) = 0;
    virtual bool TransmitCommChar(HANDLE file, char character) = 0;
    virtual bool GetCommModemStatus(HANDLE file, DWORD* status) = 0;
    virtual bool GetCommProperties(HANDLE file, COMMPROP* properties) = 0;
    virtual bool ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status) = 0;
    virtual bool SetCommMask(HANDLE file, DWORD mask) = 0;
    virtual bool GetCommMask(HANDLE file, DWORD* mask) = 0;
    // Waits for an event of the mask and returns the events seen (and clears them).
    // `timeout_ms` bounds the wait (INFINITE: none); false with ERROR_OPERATION_ABORTED
    // when it ends without an event.
    virtual bool WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms = INFINITE) = 0;
    virtual bool DeviceIoControl(HANDLE file, DWORD code, const void* input, DWORD input_size,
                                 void* output, DWORD output_size, DWORD* returned) = 0;

    virtual DWORD GetLastError() const = 0;
};

}  // namespace platform::commapi
