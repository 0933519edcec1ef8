// The communications API on the serial port manager stand-in.
#include "platform/commapi/port_manager_comm_api.h"

#include <algorithm>

#include "platform/commapi/port_dcb.h"
#include "platform/wdm/dispatcher.h"

namespace platform::commapi {

// The record behind a HANDLE. It owns the opened port and keeps what this API manages itself
// rather than the driver: the time-outs, the event mask and whether reads abort on pending errors.
struct PortFile : CommFile {
    std::unique_ptr<vcomm::Port> port;
    COMMTIMEOUTS timeouts;
    DWORD event_mask = 0;
    bool abort_on_error = false;
};

namespace {

// Escape function numbers of the port driver for break on and off.
constexpr ULONG kPortSetBreak = 12;
constexpr ULONG kPortClearBreak = 13;
// Escape of the port driver: reads go on while comm errors are pending (this API decides
// about aborting reads itself).
constexpr ULONG kPortIgnoreErrorOnReads = 20;
// Change mask of SetState: every field.
constexpr ULONG kAllFields = 0xFFFFFFFF;

// Milliseconds left until `deadline` (negative: no deadline); 0 when it has passed.
std::int64_t Remaining(std::int64_t deadline, std::int64_t now) {
    // For example, deadline 1300 gives 60 at now 1240 and 0 at now 1350. A 0 result is what ends
    // the callers' loops with a time-out.
    if (deadline < 0) return -1;
    return std::max<std::int64_t>(deadline - now, 0);
}

}  // namespace

PortManagerCommApi::PortManagerCommApi(vcomm::PortManager& ports) : ports_(ports) {}

PortManagerCommApi::~PortManagerCommApi() = default;

// Sets the flag first, then wakes every waiter, so blocked reads, writes, flushes and event waits
// recheck it and end.
void PortManagerCommApi::Abandon() {
    abandoned_ = true;
    ports_.Kernel().Sync().NotifyAll();
}

// A handle is valid only while it is a key of files_. Anything else, INVALID_HANDLE_VALUE
// included, sets ERROR_INVALID_HANDLE and gives nullptr, which every call checks first.
PortFile* PortManagerCommApi::Check(HANDLE file) {
    const auto it = files_.find(file);
    if (it == files_.end()) {
        last_error_ = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return it->second.get();
}

bool PortManagerCommApi::Fail(DWORD error) {
    last_error_ = error;
    return false;
}

// Success clears the last error, so GetLastError does not report an earlier call's failure.
bool PortManagerCommApi::Succeed() {
    last_error_ = ERROR_SUCCESS;
    return true;
}

HANDLE PortManagerCommApi::CreateFile(std::string_view name) {
    const std::string_view port_name = PortNameOf(name);
    // A port that is already open is refused before Open is tried, giving ERROR_ACCESS_DENIED
    // rather than not found.
    if (ports_.IsOpen(port_name)) {
        last_error_ = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_unique<PortFile>();
    file->port = ports_.Open(port_name);
    if (file->port == nullptr) {
        last_error_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    PORT_INFO& record = file->port->Record();
    // Tells the driver to keep reads going while errors are pending; ReadFile applies
    // fAbortOnError itself through abort_on_error.
    file->port->Functions().EscapeFunction(&record, kPortIgnoreErrorOnReads, 0, nullptr);
    CommFile* handle = file.get();
    files_.emplace(handle, std::move(file));
    Succeed();
    return handle;
}

bool PortManagerCommApi::CloseHandle(HANDLE file) {
    if (Check(file) == nullptr) return false;
    // Erasing destroys the PortFile and the port it owns.
    files_.erase(file);
    return Succeed();
}

bool PortManagerCommApi::ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    *read = 0;
    vcomm::Port& port = *f->port;
    PORT_INFO& record = port.Record();
    // With fAbortOnError set, any pending comm error fails the read at once, with nothing read.
    if (f->abort_on_error && port.CommErrors() != 0) return Fail(ERROR_OPERATION_ABORTED);

    const COMMTIMEOUTS& t = f->timeouts;
    const std::int64_t start = port.NowMs();
    // Interval MAXDWORD with no totals: what is there, at once.
    const bool at_once = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
    // Interval and multiplier MAXDWORD with a constant: the first bytes that come, waiting
    // up to the constant for them.
    const bool first_bytes =
        t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
        t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    // A value of -1 means no total time-out. For example, multiplier 10, constant 100 and count 20
    // from start 1000 give 1000 + 200 + 100 = 1300. In first-bytes mode only the constant counts.
    std::int64_t deadline = -1;
    if (first_bytes) {
        deadline = start + t.ReadTotalTimeoutConstant;
    } else if (!at_once && (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0)) {
        deadline = start + static_cast<std::int64_t>(t.ReadTotalTimeoutMultiplier) * count +
                   t.ReadTotalTimeoutConstant;
    }
    // The interval timer runs only between bytes, measured from the last byte received, and only
    // for values other than 0 and MAXDWORD.
    const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;

    auto* bytes = static_cast<UCHAR*>(buffer);
    std::int64_t last_byte = start;
    for (;;) {
        ULONG got = 0;
        // Each pass asks the driver for what is left of the request and appends it after the bytes
        // already read.
        if (!port.Functions().Read(&record, bytes + *read, count - *read, &got)) {
            return Fail(port.Removed() ? ERROR_DEVICE_REMOVED : ERROR_GEN_FAILURE);
        }
        // Stamped only when bytes arrive, so the interval gap measures silence since the last
        // byte.
        if (got != 0) last_byte = port.NowMs();
        *read += got;
        // The read ends with success on a full buffer, after the single pass of at-once mode, or
        // on any byte in first-bytes mode.
        if (*read == count || at_once || (first_bytes && *read != 0)) return Succeed();
        if (port.Removed()) return Fail(ERROR_DEVICE_REMOVED);
        if (abandoned_) return Fail(ERROR_OPERATION_ABORTED);
        const std::int64_t now = port.NowMs();
        std::int64_t wait = Remaining(deadline, now);
        if (interval && *read != 0) {
            // Continuing the example with interval 50: 5 bytes received at 1040 and now 1060 give
            // a gap of 1040 + 50 - 1060 = 30, and the wait becomes min(240, 30) = 30.
            const std::int64_t gap =
                std::max<std::int64_t>(last_byte + t.ReadIntervalTimeout - now, 0);
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        // A time-out is not an error: the read succeeds with the bytes it has, possibly none.
        if (wait == 0) return Succeed();
        // A wait of -1, meaning no deadline and no interval running, is passed to WaitFor as is.
        // The predicate wakes on new input, removal or Abandon.
        port.WaitFor(wait, [&] { return record.QInCount != 0 || port.Removed() || abandoned_; });
    }
}

bool PortManagerCommApi::WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    *written = 0;
    vcomm::Port& port = *f->port;
    PORT_INFO& record = port.Record();
    const COMMTIMEOUTS& t = f->timeouts;
    std::int64_t deadline = -1;
    // If both write time-outs are 0 there is no deadline. Otherwise, for example, multiplier 2,
    // constant 100 and count 200 give now + 500.
    if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0) {
        deadline = port.NowMs() + static_cast<std::int64_t>(t.WriteTotalTimeoutMultiplier) * count +
                   t.WriteTotalTimeoutConstant;
    }
    const auto* bytes = static_cast<const UCHAR*>(buffer);
    for (;;) {
        // Only what fits: a write beyond the room left would count as a queue overflow.
        const ULONG room = record.QOutSize - record.QOutCount;
        // For example, a 4096-byte queue holding 4000 leaves room for 96 of 200 bytes, and the
        // other 104 wait for the queue to drain. A full queue gives a chunk of 0 and goes straight
        // to the wait.
        const ULONG chunk = std::min<ULONG>(room, count - *written);
        ULONG put = 0;
        if (chunk != 0) {
            if (!port.Functions().Write(&record, bytes + *written, chunk, &put)) {
                return Fail(port.Removed() ? ERROR_DEVICE_REMOVED : ERROR_GEN_FAILURE);
            }
            // Refused because a modem line with a time-out is missing.
            if (put == 0) return Succeed();
        }
        *written += put;
        if (*written == count) return Succeed();
        if (port.Removed()) return Fail(ERROR_DEVICE_REMOVED);
        if (abandoned_) return Fail(ERROR_OPERATION_ABORTED);
        // When the deadline passes, the write succeeds with *written below count, as ReadFile
        // does.
        const std::int64_t wait = Remaining(deadline, port.NowMs());
        if (wait == 0) return Succeed();
        port.WaitFor(wait, [&] {
            return record.QOutCount < record.QOutSize || port.Removed() || abandoned_;
        });
    }
}

bool PortManagerCommApi::FlushFileBuffers(HANDLE file) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    vcomm::Port& port = *f->port;
    PORT_INFO& record = port.Record();
    // Waits with no deadline; only an empty queue, removal or Abandon ends it.
    port.WaitFor(-1, [&] { return record.QOutCount == 0 || port.Removed() || abandoned_; });
    if (port.Removed()) return Fail(ERROR_DEVICE_REMOVED);
    // If the queue still holds data here, Abandon ended the wait.
    return record.QOutCount == 0 ? Succeed() : Fail(ERROR_OPERATION_ABORTED);
}

bool PortManagerCommApi::GetCommState(HANDLE file, DCB* dcb) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    ::DCB current{};
    f->port->Functions().GetState(&f->port->Record(), &current);
    FromPortDcb(current, f->abort_on_error, dcb);
    return Succeed();
}

bool PortManagerCommApi::SetCommState(HANDLE file, const DCB& dcb) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    PORT_INFO& record = f->port->Record();
    ::DCB wanted = record.Dcb;
    // Starts from the driver's current DCB so the fields programs cannot set keep their values,
    // then sends every field with the all-fields change mask.
    ToPortDcb(dcb, &wanted);
    if (!f->port->Functions().SetState(&record, &wanted, kAllFields)) {
        // After a refused SetState, a nonzero LastError in the record is taken as a bad setting;
        // otherwise the failure is reported as general.
        return Fail(record.LastError != 0 ? ERROR_INVALID_PARAMETER : ERROR_GEN_FAILURE);
    }
    // Stored only after the driver accepts the rest, so a refused call changes nothing.
    f->abort_on_error = dcb.fAbortOnError;
    return Succeed();
}

bool PortManagerCommApi::SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    // Queue sizes of 0 are refused before the port is touched.
    if (in_queue == 0 || out_queue == 0) return Fail(ERROR_INVALID_PARAMETER);
    return f->port->SetupQueues(in_queue, out_queue) ? Succeed() : Fail(ERROR_GEN_FAILURE);
}

bool PortManagerCommApi::GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    *timeouts = f->timeouts;
    return Succeed();
}

bool PortManagerCommApi::SetCommTimeouts(HANDLE file, const COMMTIMEOUTS& timeouts) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    // The only combination refused is all three read values at MAXDWORD; any other is stored and
    // interpreted later by ReadFile.
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutConstant == MAXDWORD &&
        timeouts.ReadTotalTimeoutMultiplier == MAXDWORD) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    f->timeouts = timeouts;
    return Succeed();
}

bool PortManagerCommApi::PurgeComm(HANDLE file, DWORD flags) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    PORT_INFO& record = f->port->Record();
    bool ok = true;
    // The driver's Purge takes 0 for the transmit queue and 1 for the receive queue, and abort and
    // clear of one side both purge it. The call comes before && ok, so a failed transmit purge
    // still lets the receive purge run.
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) ok = f->port->Functions().Purge(&record, 0) && ok;
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) ok = f->port->Functions().Purge(&record, 1) && ok;
    return ok ? Succeed() : Fail(ERROR_GEN_FAILURE);
}

bool PortManagerCommApi::EscapeCommFunction(HANDLE file, DWORD function) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    ULONG port_function = 0;
    // Line and XON/XOFF functions keep their numbers for the driver; only break on and break off
    // are renumbered.
    switch (function) {
        case SETXOFF:
        case SETXON:
        case SETRTS:
        case CLRRTS:
        case SETDTR:
        case CLRDTR:
        case RESETDEV:
            port_function = function;
            break;
        case SETBREAK:
            port_function = kPortSetBreak;
            break;
        case CLRBREAK:
            port_function = kPortClearBreak;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER);
    }
    ULONG output = 0;
    return f->port->Functions().EscapeFunction(&f->port->Record(), port_function, 0, &output)
               ? Succeed()
               : Fail(ERROR_GEN_FAILURE);
}

bool PortManagerCommApi::TransmitCommChar(HANDLE file, char character) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    return f->port->Functions().TransmitChar(&f->port->Record(), static_cast<UCHAR>(character))
               ? Succeed()
               : Fail(ERROR_GEN_FAILURE);
}

bool PortManagerCommApi::GetCommModemStatus(HANDLE file, DWORD* status) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    ULONG value = 0;
    if (!f->port->Functions().GetModemStatus(&f->port->Record(), &value)) {
        return Fail(ERROR_GEN_FAILURE);
    }
    *status = value;
    return Succeed();
}

bool PortManagerCommApi::GetCommProperties(HANDLE file, COMMPROP* properties) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    f->port->Functions().GetProperties(&f->port->Record(), properties);
    return Succeed();
}

bool PortManagerCommApi::ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    ULONG queue[3] = {};
    ULONG error_bits = 0;
    if (!f->port->Functions().ClearError(&f->port->Record(), queue, &error_bits)) {
        return Fail(ERROR_GEN_FAILURE);
    }
    // Both outputs are optional; the driver is still called, and its errors cleared, when both are
    // null.
    if (errors != nullptr) *errors = error_bits;
    if (status != nullptr) {
        // The driver's first queue word carries hold and flag bits; the second and third carry the
        // input and output queue counts.
        status->fCtsHold = (queue[0] & 0x01) != 0;
        status->fDsrHold = (queue[0] & 0x02) != 0;
        status->fXoffHold = (queue[0] & 0x08) != 0;
        status->fXoffSent = (queue[0] & 0x10) != 0;
        status->fEof = (queue[0] & 0x20) != 0;
        status->fTxim = (queue[0] & 0x40) != 0;
        status->cbInQue = queue[1];
        status->cbOutQue = queue[2];
    }
    return Succeed();
}

bool PortManagerCommApi::SetCommMask(HANDLE file, DWORD mask) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    PORT_INFO& record = f->port->Record();
    if (!f->port->Functions().SetEventMask(&record, mask, nullptr)) return Fail(ERROR_GEN_FAILURE);
    // Reads and discards every pending event with a full mask, so a later WaitCommEvent reports
    // only events noted after the new mask is set.
    ULONG stale = 0;
    f->port->Functions().GetEventMask(&record, 0xFFFFFFFF, &stale);
    // Kept here for GetCommMask and WaitCommEvent, which do not ask the driver for the mask.
    f->event_mask = mask;
    return Succeed();
}

bool PortManagerCommApi::GetCommMask(HANDLE file, DWORD* mask) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    *mask = f->event_mask;
    return Succeed();
}

bool PortManagerCommApi::WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    *events = 0;
    // With an empty mask no event could ever end the wait, so the call is refused.
    if (f->event_mask == 0) return Fail(ERROR_INVALID_PARAMETER);
    vcomm::Port& port = *f->port;
    PORT_INFO& record = port.Record();
    const std::int64_t deadline =
        timeout_ms == INFINITE ? -1 : port.NowMs() + static_cast<std::int64_t>(timeout_ms);
    for (;;) {
        ULONG seen = 0;
        port.Functions().GetEventMask(&record, f->event_mask, &seen);
        *events = seen & f->event_mask;
        if (*events != 0) return Succeed();
        if (port.Removed()) return Fail(ERROR_DEVICE_REMOVED);
        if (abandoned_) return Fail(ERROR_OPERATION_ABORTED);
        const std::int64_t wait = Remaining(deadline, port.NowMs());
        if (wait == 0) return Fail(ERROR_OPERATION_ABORTED);
        // Wakes on a newly detected event of the mask, on removal or on Abandon. The loop then
        // collects the events through GetEventMask.
        port.WaitFor(wait, [&] {
            return (port.DetectedEvents() & f->event_mask) != 0 || port.Removed() || abandoned_;
        });
    }
}

bool PortManagerCommApi::DeviceIoControl(HANDLE file, DWORD code, const void* input,
                                         DWORD input_size, void* output, DWORD output_size,
                                         DWORD* returned) {
    PortFile* f = Check(file);
    if (f == nullptr) return false;
    ULONG count = 0;
    const bool ok =
        f->port->Functions().DeviceIOCtl(&f->port->Record(), code, const_cast<void*>(input),
                                         input_size, output, output_size, &count);
    // The count is written whether or not the driver call succeeds, and `returned` may be null.
    if (returned != nullptr) *returned = count;
    return ok ? Succeed() : Fail(ERROR_GEN_FAILURE);
}

}  // namespace platform::commapi
