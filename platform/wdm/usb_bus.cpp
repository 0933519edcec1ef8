/*
 * Simulated USB hub driver that exposes each plugged simulated device as a PDO and turns the URBs
 * its client drivers submit into calls on that device. Submit checks each URB, handles
 * configuration and pipe commands at once, and queues control and data transfers per pipe. It then
 * tries each queue's head; a transfer the device answers with NAK stays queued until Service
 * retries it. All queues and device flags are guarded by the bus mutex. IRPs are completed through
 * queued DPCs that run only after that mutex is released. Each pending IRP carries a cancel
 * routine except while the bus is working on it.
 */
#include "platform/wdm/usb_bus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/ex.h"
#include "platform/wdm/kernel.h"
#include "platform/wdm/object_table.h"
#include "platform/wdm/pnp_manager.h"
#include "platform/wdm/rtl_string.h"
#include "platform/wdm/thread_state.h"
#include "platform/wdm/usb.h"

namespace platform::wdm {

namespace {

using usbsim::SetupPacket;
using usbsim::TransferResult;
using usbsim::UsbStatus;

// A queued transfer: the IRP and URB of a client request, which stay at the head of their pipe's
// queue until completed or cancelled.
struct PendingTransfer {
    PIRP irp;
    PURB urb;
    std::size_t moved = 0;  // OUT bytes the device took so far
};

// One endpoint of a device. Its address is the pipe handle given to clients, so each Pipe is
// heap-held and never moves.
struct Pipe {
    UCHAR endpoint = 0;  // 0: the default control pipe
    USBD_PIPE_TYPE type = UsbdPipeTypeControl;
    // Largest TransferBufferLength Submit accepts for this pipe, taken from the client's interface
    // record at select time.
    ULONG max_transfer = 0;
    // FIFO of transfers; only the front one is ever attempted, so transfers on one pipe finish in
    // submit order.
    std::deque<PendingTransfer> pending;
};

// Result of one attempt: Pending leaves the transfer queued for a later try, Done means Finish was
// already called.
enum class Outcome { Pending, Done };

}  // namespace

// Bus state of one plugged device. Its PDO's extension points here, and the bus never frees it, so
// a late IRP on a removed PDO still finds it.
struct BusDevice {
    UsbBus::Impl* bus = nullptr;
    usbsim::UsbDevice* device = nullptr;
    int port = 0;
    PDEVICE_OBJECT pdo = nullptr;
    DeviceNode* node = nullptr;
    bool connected = true;  // false once unplugged or ejected: the bus forgets it
    bool gone = false;      // URBs are refused
    // True only while Eject waits on PnP removal, so that REMOVE_DEVICE deletes the PDO.
    bool ejecting = false;
    // Set by whichever of REMOVE_DEVICE, Unplug or Eject deletes the PDO first, so the others
    // never delete it twice.
    bool pdo_deleted = false;
    USB_DEVICE_DESCRIPTOR descriptor{};
    std::vector<std::uint8_t> configuration;
    Pipe control;
    // Pipes of the current configuration; SelectConfiguration replaces them all at once.
    std::vector<std::unique_ptr<Pipe>> pipes;
    // Pipes of earlier configurations, kept so that their stale handles never match a new pipe.
    std::vector<std::unique_ptr<Pipe>> retired;
};

// Shared state of the hub: the driver object and every BusDevice, plus the mutex that guards their
// queues and flags.
struct UsbBus::Impl {
    Kernel& kernel;
    PDRIVER_OBJECT driver = nullptr;
    // Held by every path that touches pipe queues or device flags, including the cancel routine;
    // cancel-spin-lock sections nest inside it, never the reverse.
    std::mutex mutex;
    std::vector<std::unique_ptr<BusDevice>> devices;  // every device ever plugged
    // Only ever grows, so each PDO gets a fresh name even when a port number is reused.
    int next_pdo_number = 1;

    explicit Impl(Kernel& k) : kernel(k) {}

    BusDevice* FindByNode(DeviceNode* node);
    NTSTATUS Submit(BusDevice& device, PIRP irp, PURB urb);
    bool TryPipe(BusDevice& device, Pipe& pipe);
    void FailAll(BusDevice& device, USBD_STATUS usbd, NTSTATUS status);
    void Disconnect(BusDevice& device);
};

namespace {

// The PDO's extension holds just a BusDevice pointer, stored by Plug right after IoCreateDevice.
BusDevice& DeviceOf(PDEVICE_OBJECT pdo) {
    return **static_cast<BusDevice**>(pdo->DeviceExtension);
}

// Completes a transfer: the IRP goes back up at DISPATCH_LEVEL once the bus lock is released.
void Finish(PIRP irp, PURB urb, USBD_STATUS usbd, NTSTATUS status) {
    urb->UrbHeader.Status = usbd;
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    // Completion is deferred: callers hold the bus mutex, and the DPC runs after it is released,
    // so the completion routine may submit again without deadlock.
    QueueDpc([irp] { IoCompleteRequest(irp, IO_NO_INCREMENT); });
}

// Maps a device answer to URB and IRP status. Ok and Short both succeed here; callers that must
// reject short data check it before calling.
void FinishWith(PIRP irp, PURB urb, UsbStatus answer) {
    switch (answer) {
        case UsbStatus::Stall:
            Finish(irp, urb, USBD_STATUS_STALL_PID, STATUS_UNSUCCESSFUL);
            break;
        case UsbStatus::Timeout:
        case UsbStatus::Nak:
            Finish(irp, urb, USBD_STATUS_DEV_NOT_RESPONDING, STATUS_IO_TIMEOUT);
            break;
        case UsbStatus::Unplugged:
            Finish(irp, urb, USBD_STATUS_DEVICE_GONE, STATUS_DEVICE_NOT_CONNECTED);
            break;
        case UsbStatus::Ok:
        case UsbStatus::Short:
            Finish(irp, urb, USBD_STATUS_SUCCESS, STATUS_SUCCESS);
            break;
    }
}

void FinishCancelled(PIRP irp, PURB urb) {
    Finish(irp, urb, USBD_STATUS_CANCELED, STATUS_CANCELLED);
}

// A pending IRP carries the bus's cancel routine except while the bus works on it. Disarm
// answers false when a cancel already took the routine: the cancel routine will complete it.
void BusCancel(PDEVICE_OBJECT pdo, PIRP irp);

bool Disarm(PIRP irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // A non-null previous routine means no cancel has claimed the IRP yet, so the bus now owns it
    // outright.
    const bool armed = IoSetCancelRoutine(irp, nullptr) != nullptr;
    IoReleaseCancelSpinLock(irql);
    return armed;
}

// False when the IRP was cancelled meanwhile (the caller completes it as cancelled).
bool Arm(PIRP irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // Checked under the cancel spin lock, so a cancel either sees the routine set or is seen here;
    // it cannot slip between the two.
    const bool cancelled = irp->Cancel != FALSE;
    if (!cancelled) IoSetCancelRoutine(irp, &BusCancel);
    IoReleaseCancelSpinLock(irql);
    return !cancelled;
}

// URB functions served on the default control pipe, endpoint 0.
bool IsControl(USHORT function) {
    switch (function) {
        case URB_FUNCTION_CONTROL_TRANSFER:
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
        case URB_FUNCTION_SET_FEATURE_TO_DEVICE:
        case URB_FUNCTION_SET_FEATURE_TO_INTERFACE:
        case URB_FUNCTION_SET_FEATURE_TO_ENDPOINT:
        case URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE:
        case URB_FUNCTION_CLEAR_FEATURE_TO_INTERFACE:
        case URB_FUNCTION_CLEAR_FEATURE_TO_ENDPOINT:
        case URB_FUNCTION_VENDOR_DEVICE:
        case URB_FUNCTION_VENDOR_INTERFACE:
        case URB_FUNCTION_VENDOR_ENDPOINT:
        case URB_FUNCTION_CLASS_DEVICE:
        case URB_FUNCTION_CLASS_INTERFACE:
        case URB_FUNCTION_CLASS_ENDPOINT:
            return true;
        default:
            return false;
    }
}

// The smallest URB length each function needs; 0 for an unknown function.
std::size_t RecordSize(USHORT function) {
    // Control functions map to their request structure; any feature function falls to the
    // feature-request size.
    if (IsControl(function)) {
        switch (function) {
            case URB_FUNCTION_CONTROL_TRANSFER:
                return sizeof(URB_CONTROL_TRANSFER);
            case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
                return sizeof(URB_CONTROL_DESCRIPTOR_REQUEST);
            case URB_FUNCTION_VENDOR_DEVICE:
            case URB_FUNCTION_VENDOR_INTERFACE:
            case URB_FUNCTION_VENDOR_ENDPOINT:
            case URB_FUNCTION_CLASS_DEVICE:
            case URB_FUNCTION_CLASS_INTERFACE:
            case URB_FUNCTION_CLASS_ENDPOINT:
                return sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST);
            default:
                return sizeof(URB_CONTROL_FEATURE_REQUEST);
        }
    }
    switch (function) {
        case URB_FUNCTION_SELECT_CONFIGURATION:
            // Only the fixed part is required, so a URB that carries no interface records passes
            // this check; SelectConfiguration checks the records.
            return offsetof(URB_SELECT_CONFIGURATION, Interface);
        case URB_FUNCTION_ABORT_PIPE:
        case URB_FUNCTION_RESET_PIPE:
            return sizeof(URB_PIPE_REQUEST);
        case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
            return sizeof(URB_BULK_OR_INTERRUPT_TRANSFER);
        default:
            return 0;
    }
}

// The setup packet, buffer and room of a control URB.
struct ControlRequest {
    SetupPacket setup;
    UCHAR* buffer = nullptr;
    ULONG* length = nullptr;  // TransferBufferLength, updated with the bytes moved
};

// Builds the setup packet a control URB stands for and points at the client's buffer and length
// field. The feature case sets no buffer or length, and its setup length is 0.
ControlRequest ControlOf(PURB urb) {
    ControlRequest r;
    const USHORT function = urb->UrbHeader.Function;
    switch (function) {
        case URB_FUNCTION_CONTROL_TRANSFER: {
            auto& t = urb->UrbControlTransfer;
            std::array<std::uint8_t, 8> bytes;
            std::memcpy(bytes.data(), t.SetupPacket, 8);
            r.setup = SetupPacket::FromBytes(bytes);
            // The length is clamped to the client's buffer, so a setup packet asking for 255 bytes
            // against a 64-byte buffer moves at most 64.
            r.setup.length =
                static_cast<std::uint16_t>(std::min<ULONG>(r.setup.length, t.TransferBufferLength));
            r.buffer = static_cast<UCHAR*>(t.TransferBuffer);
            r.length = &t.TransferBufferLength;
            break;
        }
        case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE: {
            auto& d = urb->UrbControlDescriptorRequest;
            // The descriptor type goes in the high byte of the value and the index in the low
            // byte; the client's buffer length becomes the requested length.
            r.setup = {0x80, 0x06, static_cast<std::uint16_t>(d.DescriptorType << 8 | d.Index),
                       d.LanguageId, static_cast<std::uint16_t>(d.TransferBufferLength)};
            r.buffer = static_cast<UCHAR*>(d.TransferBuffer);
            r.length = &d.TransferBufferLength;
            break;
        }
        case URB_FUNCTION_VENDOR_DEVICE:
        case URB_FUNCTION_VENDOR_INTERFACE:
        case URB_FUNCTION_VENDOR_ENDPOINT:
        case URB_FUNCTION_CLASS_DEVICE:
        case URB_FUNCTION_CLASS_INTERFACE:
        case URB_FUNCTION_CLASS_ENDPOINT: {
            auto& v = urb->UrbControlVendorClassRequest;
            // Relies on the six vendor and class functions being consecutive in device, interface,
            // endpoint order, vendor first; for example CLASS_INTERFACE is 4 past VENDOR_DEVICE,
            // so recipient is 4 % 3 = 1.
            const bool vendor = function <= URB_FUNCTION_VENDOR_ENDPOINT;
            const int recipient = (function - URB_FUNCTION_VENDOR_DEVICE) % 3;
            const bool in = (v.TransferFlags & USBD_TRANSFER_DIRECTION_IN) != 0;
            // Direction, type and recipient are packed into one byte; an IN class request to an
            // interface gives 0x80 | 0x20 | 1 = 0xA1.
            r.setup.request_type =
                static_cast<std::uint8_t>((in ? 0x80 : 0x00) | (vendor ? 0x40 : 0x20) | recipient |
                                          v.RequestTypeReservedBits);
            r.setup.request = v.Request;
            r.setup.value = v.Value;
            r.setup.index = v.Index;
            r.setup.length = static_cast<std::uint16_t>(v.TransferBufferLength);
            r.buffer = static_cast<UCHAR*>(v.TransferBuffer);
            r.length = &v.TransferBufferLength;
            break;
        }
        default: {  // SET_FEATURE / CLEAR_FEATURE to device, interface or endpoint
            auto& f = urb->UrbControlFeatureRequest;
            // The same consecutive-order rule holds for the six feature functions; request code 3
            // is used for set and 1 for clear.
            const bool set = function <= URB_FUNCTION_SET_FEATURE_TO_ENDPOINT;
            const int recipient = (function - URB_FUNCTION_SET_FEATURE_TO_DEVICE) % 3;
            r.setup = {static_cast<std::uint8_t>(recipient), static_cast<std::uint8_t>(set ? 3 : 1),
                       f.FeatureSelector, f.Index, 0};
            break;
        }
    }
    return r;
}

// Makes one attempt at the front control transfer. A NAK leaves it queued untouched; any other
// answer completes it.
Outcome AttemptControl(usbsim::UsbDevice& device, PendingTransfer& t) {
    const ControlRequest r = ControlOf(t.urb);
    // A data stage with no buffer is refused before the device sees the request.
    if (r.setup.length > 0 && r.buffer == nullptr) {
        Finish(t.irp, t.urb, USBD_STATUS_INVALID_PARAMETER, STATUS_INVALID_PARAMETER);
        return Outcome::Done;
    }
    std::span<const std::uint8_t> out;
    if (!r.setup.IsIn() && r.setup.length > 0) out = {r.buffer, r.setup.length};
    const TransferResult result = device.Control(r.setup, out);
    // The device did not take the request; NextEventTick asks to poll again one tick later.
    if (result.status == UsbStatus::Nak) return Outcome::Pending;
    if (result.status == UsbStatus::Ok || result.status == UsbStatus::Short) {
        std::size_t moved = result.length;
        // For IN transfers the bytes written back are what was copied, never more than the setup
        // length; for OUT they are what the device reports taking.
        if (r.setup.IsIn()) {
            moved = std::min<std::size_t>(result.data.size(), r.setup.length);
            if (moved > 0) std::memcpy(r.buffer, result.data.data(), moved);
        }
        if (r.length != nullptr) *r.length = static_cast<ULONG>(moved);
    }
    FinishWith(t.irp, t.urb, result.status);
    return Outcome::Done;
}

// Makes one attempt at the front bulk or interrupt transfer of a data pipe; the endpoint address's
// direction bit picks the IN or OUT path.
Outcome AttemptData(usbsim::UsbDevice& device, const Pipe& pipe, PendingTransfer& t) {
    auto& b = t.urb->UrbBulkOrInterruptTransfer;
    auto* buffer = static_cast<UCHAR*>(b.TransferBuffer);
    const ULONG requested = b.TransferBufferLength;
    // An IN transfer is always asked for whole in one attempt; t.moved is used only on the OUT
    // path.
    if (USB_ENDPOINT_DIRECTION_IN(pipe.endpoint)) {
        const TransferResult result = pipe.type == UsbdPipeTypeInterrupt
                                          ? device.InterruptIn(pipe.endpoint, requested)
                                          : device.BulkIn(pipe.endpoint, requested);
        if (result.status == UsbStatus::Nak) return Outcome::Pending;
        if (result.status != UsbStatus::Ok && result.status != UsbStatus::Short) {
            b.TransferBufferLength = 0;
            FinishWith(t.irp, t.urb, result.status);
            return Outcome::Done;
        }
        // Extra bytes from the device beyond the client's buffer are dropped.
        const std::size_t n = std::min<std::size_t>(result.data.size(), requested);
        if (n > 0) std::memcpy(buffer, result.data.data(), n);
        b.TransferBufferLength = static_cast<ULONG>(n);
        // Without USBD_SHORT_TRANSFER_OK, a short read fails with a short-transfer error, though
        // the data and its length are still handed back.
        if (n < requested && (b.TransferFlags & USBD_SHORT_TRANSFER_OK) == 0) {
            Finish(t.irp, t.urb, USBD_STATUS_ERROR_SHORT_TRANSFER, STATUS_UNSUCCESSFUL);
        } else {
            Finish(t.irp, t.urb, USBD_STATUS_SUCCESS, STATUS_SUCCESS);
        }
        return Outcome::Done;
    }
    // OUT transfers resume where the last attempt stopped: with 100 bytes requested and 64 taken,
    // the next call offers the last 36.
    const TransferResult result =
        device.BulkOut(pipe.endpoint, {buffer + t.moved, requested - t.moved});
    if (result.status == UsbStatus::Ok || result.status == UsbStatus::Short) {
        t.moved += result.length;
        // A full-speed Ok with bytes left stays queued; a Short answer ends the transfer with what
        // was moved so far.
        if (result.status == UsbStatus::Ok && t.moved < requested) return Outcome::Pending;
        b.TransferBufferLength = static_cast<ULONG>(t.moved);
        Finish(t.irp, t.urb, USBD_STATUS_SUCCESS, STATUS_SUCCESS);
        return Outcome::Done;
    }
    // A NAK leaves t.moved as is, so the next attempt resumes from the same offset.
    if (result.status == UsbStatus::Nak) return Outcome::Pending;
    b.TransferBufferLength = static_cast<ULONG>(t.moved);
    FinishWith(t.irp, t.urb, result.status);
    return Outcome::Done;
}

// Completes every queued transfer of a pipe as cancelled. Called with the bus mutex held.
void CancelPipe(Pipe& pipe) {
    while (!pipe.pending.empty()) {
        PendingTransfer t = pipe.pending.front();
        pipe.pending.pop_front();
        // Its result is not needed: a cancel routine waiting on the bus mutex searches the queues
        // and finds nothing, so each IRP is still completed once.
        Disarm(t.irp);
        FinishCancelled(t.irp, t.urb);
    }
}

// Turns a device answer into the status returned by configuration requests; NAK and timeout both
// count as not responding.
USBD_STATUS UsbdStatusOf(UsbStatus answer) {
    switch (answer) {
        case UsbStatus::Ok:
        case UsbStatus::Short:
            return USBD_STATUS_SUCCESS;
        case UsbStatus::Unplugged:
            return USBD_STATUS_DEVICE_GONE;
        case UsbStatus::Stall:
            return USBD_STATUS_STALL_PID;
        default:
            return USBD_STATUS_DEV_NOT_RESPONDING;
    }
}

// Fills the pipes of one selected interface from the endpoint descriptors that follow it.
void FillInterface(BusDevice& device, PUSB_CONFIGURATION_DESCRIPTOR config,
                   PUSB_INTERFACE_DESCRIPTOR descriptor, PUSBD_INTERFACE_INFORMATION info) {
    // Class data and the handle come from the caller's configuration descriptor, so
    // InterfaceHandle points into that buffer.
    info->Class = descriptor->bInterfaceClass;
    info->SubClass = descriptor->bInterfaceSubClass;
    info->Protocol = descriptor->bInterfaceProtocol;
    info->InterfaceHandle = descriptor;
    const UCHAR* end = reinterpret_cast<const UCHAR*>(config) + config->wTotalLength;
    const UCHAR* p = reinterpret_cast<const UCHAR*>(descriptor) + descriptor->bLength;
    ULONG count = 0;
    // Walks the descriptors after the interface until it has bNumEndpoints endpoints, reaches the
    // next interface, or finds a descriptor that is too short or overruns wTotalLength.
    while (count < descriptor->bNumEndpoints && p + 2 <= end && p[0] >= 2 && p + p[0] <= end &&
           p[1] != USB_INTERFACE_DESCRIPTOR_TYPE) {
        // Class-specific and other descriptors between endpoints are skipped; only full-size
        // endpoint descriptors become pipes.
        if (p[1] == USB_ENDPOINT_DESCRIPTOR_TYPE && p[0] >= sizeof(USB_ENDPOINT_DESCRIPTOR)) {
            const auto* endpoint = reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(p);
            // Room for count entries is guaranteed because SelectConfiguration checked
            // info->Length against GET_USBD_INTERFACE_SIZE(bNumEndpoints).
            USBD_PIPE_INFORMATION& pipe_info = info->Pipes[count++];
            pipe_info.MaximumPacketSize = endpoint->wMaxPacketSize;
            pipe_info.EndpointAddress = endpoint->bEndpointAddress;
            pipe_info.Interval = endpoint->bInterval;
            pipe_info.PipeType =
                static_cast<USBD_PIPE_TYPE>(endpoint->bmAttributes & USB_ENDPOINT_TYPE_MASK);
            auto pipe = std::make_unique<Pipe>();
            pipe->endpoint = endpoint->bEndpointAddress;
            pipe->type = pipe_info.PipeType;
            // MaximumTransferSize is read from the caller's record, not from the descriptor.
            pipe->max_transfer = pipe_info.MaximumTransferSize;
            pipe_info.PipeHandle = pipe.get();
            device.pipes.push_back(std::move(pipe));
        }
        p += p[0];
    }
    info->NumberOfPipes = count;
}

// SELECT_CONFIGURATION: the old pipes' transfers are cancelled and their handles retired;
// every interface record of the URB must name an interface of the descriptor and have room
// for its pipes.
USBD_STATUS SelectConfiguration(BusDevice& device, PURB urb) {
    auto& select = urb->UrbSelectConfiguration;
    // Runs before any check, so even a rejected selection drops the old pipes; the Pipe objects
    // move to retired and their addresses never get reused for new pipes.
    for (auto& pipe : device.pipes) {
        CancelPipe(*pipe);
        device.retired.push_back(std::move(pipe));
    }
    device.pipes.clear();
    PUSB_CONFIGURATION_DESCRIPTOR config = select.ConfigurationDescriptor;
    // A null descriptor sends the device a configuration request with value 0 and leaves no pipes.
    if (config == nullptr)
        return UsbdStatusOf(device.device->Control({0x00, 0x09, 0, 0, 0}).status);
    struct Selected {
        PUSBD_INTERFACE_INFORMATION info;
        PUSB_INTERFACE_DESCRIPTOR descriptor;
    };
    std::vector<Selected> selected;
    // Interface records sit back to back after the fixed part, up to the URB's header length, each
    // advanced by its own Length field.
    auto* end = reinterpret_cast<UCHAR*>(urb) + select.Hdr.Length;
    for (auto* record = reinterpret_cast<UCHAR*>(&select.Interface); record < end;) {
        // A tail too short to hold a record header ends the walk instead of failing it.
        if (record + offsetof(USBD_INTERFACE_INFORMATION, Pipes) > end) break;
        auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(record);
        PUSB_INTERFACE_DESCRIPTOR descriptor = USBD_ParseConfigurationDescriptorEx(
            config, config, info->InterfaceNumber, info->AlternateSetting, -1, -1, -1);
        // Each record must name an interface and alternate setting present in the descriptor, be
        // long enough for that interface's pipes, and lie wholly inside the URB.
        if (descriptor == nullptr ||
            info->Length < GET_USBD_INTERFACE_SIZE(descriptor->bNumEndpoints) ||
            record + info->Length > end) {
            return USBD_STATUS_INVALID_PARAMETER;
        }
        selected.push_back({info, descriptor});
        record += info->Length;
    }
    // At least one well-formed interface record is required before the device is touched.
    if (selected.empty()) return USBD_STATUS_INVALID_PARAMETER;
    // All records are checked first, so the device gets a configuration request only when the URB
    // as a whole is valid.
    USBD_STATUS status = UsbdStatusOf(
        device.device->Control({0x00, 0x09, config->bConfigurationValue, 0, 0}).status);
    for (const Selected& s : selected) {
        if (!USBD_SUCCESS(status)) return status;
        // Alternate setting 0 is the default after configuring, so only a non-zero setting is sent
        // to the device.
        if (s.descriptor->bAlternateSetting != 0) {
            status = UsbdStatusOf(device.device
                                      ->Control({0x01, 0x0B, s.descriptor->bAlternateSetting,
                                                 s.descriptor->bInterfaceNumber, 0})
                                      .status);
        }
        FillInterface(device, config, s.descriptor, s.info);
    }
    // The handle is set even when the last alternate-setting request fails; the returned status
    // reports that failure.
    select.ConfigurationHandle = &device;
    return status;
}

// Widens each char to one UTF-16 unit, which is right only for ASCII text.
std::u16string Ascii16(const std::string& text) {
    return {text.begin(), text.end()};
}

// Formats into a 96-byte buffer, cutting longer output short. Three ints are always passed, and
// formats with fewer conversions ignore the extra.
std::string Format(const char* format, int a, int b, int c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A pool copy of an ID string or list (the parts each zero-terminated, plus a final zero
// for lists) for a QUERY_ID answer.
PWSTR PoolIds(const std::vector<std::string>& parts, bool list) {
    std::u16string text;
    for (const std::string& part : parts) text += Ascii16(part) + u'\0';
    if (list) text += u'\0';
    // Allocated from paged pool; the PnP requester that receives the string frees it.
    auto* copy = static_cast<PWSTR>(
        ExAllocatePoolWithTag(PagedPool, text.size() * sizeof(WCHAR), PoolTag("USBH")));
    if (copy != nullptr) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    return copy;
}

// Builds the ID asked for from the cached device and configuration descriptors. For vendor 0x1234
// and product 0x5678 the device ID is USB\VID_1234&PID_5678.
NTSTATUS AnswerQueryId(BusDevice& device, BUS_QUERY_ID_TYPE type, ULONG_PTR* information) {
    const auto& d = device.descriptor;
    const std::string vid_pid = Format("USB\\VID_%04X&PID_%04X", d.idVendor, d.idProduct);
    PWSTR ids = nullptr;
    switch (type) {
        case BusQueryDeviceID:
            ids = PoolIds({vid_pid}, false);
            break;
        case BusQueryHardwareIDs:
            // Most specific first: the revision-qualified ID, then the plain vendor/product ID.
            ids = PoolIds({vid_pid + Format("&REV_%04X", d.bcdDevice, 0), vid_pid}, true);
            break;
        case BusQueryCompatibleIDs: {
            auto* config =
                reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(device.configuration.data());
            PUSB_INTERFACE_DESCRIPTOR iface =
                device.configuration.size() < sizeof(USB_CONFIGURATION_DESCRIPTOR)
                    ? nullptr
                    : USBD_ParseConfigurationDescriptorEx(config, config, -1, -1, -1, -1, -1);
            if (iface == nullptr) return STATUS_NOT_SUPPORTED;
            const int c = iface->bInterfaceClass;
            const int s = iface->bInterfaceSubClass;
            ids = PoolIds(
                {Format("USB\\Class_%02X&SubClass_%02X&Prot_%02X", c, s, iface->bInterfaceProtocol),
                 Format("USB\\Class_%02X&SubClass_%02X", c, s), Format("USB\\Class_%02X", c, 0)},
                true);
            break;
        }
        case BusQueryInstanceID:
            // The instance ID is the port as four digits, so port 3 gives "0003"; it is unique
            // only among connected devices.
            ids = PoolIds({Format("%04d", device.port, 0)}, false);
            break;
        default:
            return STATUS_NOT_SUPPORTED;
    }
    if (ids == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    *information = reinterpret_cast<ULONG_PTR>(ids);
    return STATUS_SUCCESS;
}

void FillCapabilities(const BusDevice& device, DEVICE_CAPABILITIES& caps) {
    const bool remote_wake = device.configuration.size() >= sizeof(USB_CONFIGURATION_DESCRIPTOR) &&
                             (device.configuration[7] & USB_CONFIG_REMOTE_WAKEUP) != 0;
    caps.Removable = 1;
    caps.SurpriseRemovalOK = 1;
    caps.UniqueID = 0;
    // Address and UI number both report the port, so they change if the device is plugged into
    // another port.
    caps.Address = static_cast<ULONG>(device.port);
    caps.UINumber = static_cast<ULONG>(device.port);
    caps.DeviceState[PowerSystemUnspecified] = PowerDeviceUnspecified;
    caps.DeviceState[PowerSystemWorking] = PowerDeviceD0;
    for (int s = PowerSystemSleeping1; s < PowerSystemMaximum; ++s)
        caps.DeviceState[s] = PowerDeviceD3;
    caps.WakeFromD2 = remote_wake ? 1 : 0;
    caps.SystemWake = remote_wake ? PowerSystemSleeping1 : PowerSystemUnspecified;
    caps.DeviceWake = remote_wake ? PowerDeviceD2 : PowerDeviceUnspecified;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT pdo, PIRP irp) {
    BusDevice& device = DeviceOf(pdo);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Minor functions not handled below keep the status already in the IRP, as a bus driver must.
    NTSTATUS status = irp->IoStatus.Status;
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_STOP_DEVICE:
        case IRP_MN_CANCEL_STOP_DEVICE:
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
        case IRP_MN_SURPRISE_REMOVAL:
            status = STATUS_SUCCESS;
            break;
        // Cancels every queued transfer, then deletes the PDO only when the device was unplugged
        // or is being ejected; otherwise the PDO stays, since the device is still attached.
        case IRP_MN_REMOVE_DEVICE: {
            UsbBus::Impl& bus = *device.bus;
            bool remove_pdo = false;
            {
                DpcHold hold;
                std::lock_guard lock(bus.mutex);
                CancelPipe(device.control);
                for (auto& pipe : device.pipes) CancelPipe(*pipe);
                // pdo_deleted is tested and set under the mutex, so this path and Unplug or Eject
                // never both delete the PDO.
                remove_pdo = (device.gone || device.ejecting) && !device.pdo_deleted;
                if (remove_pdo) device.pdo_deleted = true;
            }
            // The cancelled IRPs complete before IoDeleteDevice, while their device object still
            // exists.
            RunDpcs();
            if (remove_pdo) IoDeleteDevice(pdo);
            status = STATUS_SUCCESS;
            break;
        }
        case IRP_MN_QUERY_ID: {
            ULONG_PTR information = 0;
            const NTSTATUS answer =
                AnswerQueryId(device, stack->Parameters.QueryId.IdType, &information);
            // An unsupported ID type keeps the incoming status and information unchanged.
            if (answer != STATUS_NOT_SUPPORTED) {
                status = answer;
                irp->IoStatus.Information = information;
            }
            break;
        }
        case IRP_MN_QUERY_CAPABILITIES:
            FillCapabilities(device, *stack->Parameters.DeviceCapabilities.Capabilities);
            status = STATUS_SUCCESS;
            break;
        case IRP_MN_QUERY_DEVICE_TEXT:
            if (stack->Parameters.QueryDeviceText.DeviceTextType == DeviceTextDescription) {
                PWSTR text = PoolIds({"USB Device"}, false);
                status = text == nullptr ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
                irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(text);
            }
            break;
        case IRP_MN_QUERY_BUS_INFORMATION: {
            auto* info = static_cast<PPNP_BUS_INFORMATION>(
                ExAllocatePoolWithTag(PagedPool, sizeof(PNP_BUS_INFORMATION), PoolTag("USBH")));
            if (info == nullptr) {
                status = STATUS_INSUFFICIENT_RESOURCES;
                break;
            }
            // GUID_BUS_TYPE_USB {9D7DEBBC-C85D-11D1-9EB4-006008C3A19A}
            info->BusTypeGuid = {
                0x9D7DEBBC, 0xC85D, 0x11D1, {0x9E, 0xB4, 0x00, 0x60, 0x08, 0xC3, 0xA1, 0x9A}};
            info->LegacyBusType = PNPBus;
            info->BusNumber = 0;
            irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(info);
            status = STATUS_SUCCESS;
            break;
        }
        case IRP_MN_QUERY_DEVICE_RELATIONS:
            if (stack->Parameters.QueryDeviceRelations.Type == TargetDeviceRelation) {
                auto* relations = static_cast<PDEVICE_RELATIONS>(
                    ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), PoolTag("USBH")));
                if (relations == nullptr) {
                    status = STATUS_INSUFFICIENT_RESOURCES;
                    break;
                }
                ObReferenceObject(pdo);
                relations->Count = 1;
                relations->Objects[0] = pdo;
                irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
                status = STATUS_SUCCESS;
            }
            break;
        default:
            break;
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS DispatchPower(PDEVICE_OBJECT pdo, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_NOT_SUPPORTED;
    switch (stack->MinorFunction) {
        case IRP_MN_SET_POWER:
            // Any system or device power state is accepted as is; the device itself is not told.
            PoSetPowerState(pdo, stack->Parameters.Power.Type, stack->Parameters.Power.State);
            status = STATUS_SUCCESS;
            break;
        case IRP_MN_QUERY_POWER:
            status = STATUS_SUCCESS;
            break;
        default:  // no wait-wake or power sequence support on this hub
            break;
    }
    // Called before completing the IRP, so the power manager can send the next power IRP.
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS DispatchInternalDeviceControl(PDEVICE_OBJECT pdo, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Argument1 of an internal control request carries the URB; it is checked for null together
    // with the control code.
    auto* urb = static_cast<PURB>(stack->Parameters.Others.Argument1);
    if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB ||
        urb == nullptr) {
        const NTSTATUS status =
            urb == nullptr ? STATUS_INVALID_PARAMETER : STATUS_INVALID_DEVICE_REQUEST;
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    BusDevice& device = DeviceOf(pdo);
    return device.bus->Submit(device, irp, urb);
}

// The cancel routine for queued transfers. It finds the IRP in the device's queues, completes it
// as cancelled and removes it.
void BusCancel(PDEVICE_OBJECT pdo, PIRP irp) {
    // The cancel spin lock is dropped before taking the bus mutex: bus paths take that spin lock
    // while holding the mutex, so the reverse order could deadlock.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    BusDevice& device = DeviceOf(pdo);
    DpcHold hold;
    std::lock_guard lock(device.bus->mutex);
    auto take = [&](Pipe& pipe) {
        for (auto it = pipe.pending.begin(); it != pipe.pending.end(); ++it) {
            if (it->irp != irp) continue;
            FinishCancelled(it->irp, it->urb);
            pipe.pending.erase(it);
            return true;
        }
        return false;
    };
    // Not finding the IRP means a bus path already dequeued and completed it after it was armed,
    // so nothing is left to do.
    if (take(device.control)) return;
    for (auto& pipe : device.pipes) {
        if (take(*pipe)) return;
    }
}

}  // namespace

// Only connected devices match, so a node left over from an unplugged device is never found again.
BusDevice* UsbBus::Impl::FindByNode(DeviceNode* node) {
    for (auto& device : devices) {
        if (device->connected && device->node == node) return device.get();
    }
    return nullptr;
}

// Drains a pipe's queue front to back until a transfer stays pending or the queue empties. Returns
// true if any transfer completed or moved OUT bytes. Called with the bus mutex held.
bool UsbBus::Impl::TryPipe(BusDevice& device, Pipe& pipe) {
    bool progress = false;
    while (!pipe.pending.empty()) {
        PendingTransfer& t = pipe.pending.front();
        // The cancel routine owns this IRP now; it waits on the bus mutex and completes the
        // transfer once this loop lets go.
        if (!Disarm(t.irp)) break;  // its cancel routine takes it
        const std::size_t moved = t.moved;
        const Outcome outcome = pipe.endpoint == 0 ? AttemptControl(*device.device, t)
                                                   : AttemptData(*device.device, pipe, t);
        if (outcome == Outcome::Pending) {
            // A partial OUT transfer counts as progress even though it stays queued.
            if (t.moved != moved) progress = true;
            // Re-armed and still queued; if a cancel came during the attempt, it is completed as
            // cancelled and popped instead.
            if (Arm(t.irp)) break;
            FinishCancelled(t.irp, t.urb);
        }
        pipe.pending.pop_front();
        progress = true;
    }
    return progress;
}

// Completes every queued transfer of the device with the given status, control pipe first. Called
// with the bus mutex held.
void UsbBus::Impl::FailAll(BusDevice& device, USBD_STATUS usbd, NTSTATUS status) {
    auto fail = [&](Pipe& pipe) {
        while (!pipe.pending.empty()) {
            PendingTransfer t = pipe.pending.front();
            pipe.pending.pop_front();
            Disarm(t.irp);
            Finish(t.irp, t.urb, usbd, status);
        }
    };
    fail(device.control);
    for (auto& pipe : device.pipes) fail(*pipe);
}

// Validates and routes one URB. Configuration and pipe commands finish at once through a DPC.
// Transfers join their pipe's queue, and an invalid URB is completed synchronously after the lock
// is dropped. Returns STATUS_PENDING whenever the IRP was not rejected.
NTSTATUS UsbBus::Impl::Submit(BusDevice& device, PIRP irp, PURB urb) {
    const USHORT function = urb->UrbHeader.Function;
    USBD_STATUS reject = USBD_STATUS_SUCCESS;
    NTSTATUS reject_status = STATUS_SUCCESS;
    {
        DpcHold hold;
        std::lock_guard lock(mutex);
        const std::size_t needed = RecordSize(function);
        Pipe* pipe = nullptr;
        // A gone device refuses everything, so no new transfer queues after Disconnect fails the
        // old ones.
        if (device.gone) {
            reject = USBD_STATUS_DEVICE_GONE;
            reject_status = STATUS_DEVICE_NOT_CONNECTED;
        } else if (needed == 0) {
            reject = USBD_STATUS_INVALID_URB_FUNCTION;
            reject_status = STATUS_INVALID_PARAMETER;
        } else if (urb->UrbHeader.Length < needed) {
            reject = USBD_STATUS_INVALID_PARAMETER;
            reject_status = STATUS_INVALID_PARAMETER;
        } else if (IsControl(function)) {
            pipe = &device.control;
        } else if (function == URB_FUNCTION_SELECT_CONFIGURATION) {
            // Marked pending because completion goes through a DPC and STATUS_PENDING is returned.
            IoMarkIrpPending(irp);
            const USBD_STATUS usbd = SelectConfiguration(device, urb);
            Finish(irp, urb, usbd, USBD_SUCCESS(usbd) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
        } else {
            // The handle must be one of the current pipes; a handle from an earlier configuration
            // points to a retired Pipe and is refused.
            auto found = std::find_if(device.pipes.begin(), device.pipes.end(), [&](auto& p) {
                return p.get() == urb->UrbPipeRequest.PipeHandle;
            });
            if (found == device.pipes.end()) {
                reject = USBD_STATUS_INVALID_PIPE_HANDLE;
                reject_status = STATUS_INVALID_PARAMETER;
            } else if (function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER) {
                auto& b = urb->UrbBulkOrInterruptTransfer;
                // Lengths over the pipe's maximum transfer size, and non-empty transfers without a
                // buffer, are refused before queuing.
                if (b.TransferBufferLength > (*found)->max_transfer ||
                    (b.TransferBufferLength > 0 && b.TransferBuffer == nullptr)) {
                    reject = USBD_STATUS_INVALID_PARAMETER;
                    reject_status = STATUS_INVALID_PARAMETER;
                } else {
                    pipe = found->get();
                }
            } else {
                IoMarkIrpPending(irp);
                USBD_STATUS usbd = USBD_STATUS_SUCCESS;
                // ABORT_PIPE completes the pipe's queued transfers as cancelled, then succeeds.
                if (function == URB_FUNCTION_ABORT_PIPE) {
                    CancelPipe(**found);
                } else {  // RESET_PIPE: clear the endpoint's halt
                    // RESET_PIPE sends a clear-feature request for the endpoint-halt feature to
                    // the pipe's endpoint; any answer other than Ok reports a stall.
                    const TransferResult r = device.device->Control(
                        {0x02, 0x01, USB_FEATURE_ENDPOINT_STALL, (*found)->endpoint, 0});
                    if (r.status != UsbStatus::Ok) usbd = USBD_STATUS_STALL_PID;
                }
                Finish(irp, urb, usbd, USBD_SUCCESS(usbd) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
            }
        }
        if (pipe != nullptr) {
            IoMarkIrpPending(irp);
            // Queued before arming, so a cancel that fires right after Arm finds the entry once
            // the mutex is free.
            pipe->pending.push_back({irp, urb});
            // A client that cancelled before submission gets the IRP back as cancelled without it
            // reaching the device.
            if (!Arm(irp)) {
                pipe->pending.pop_back();
                FinishCancelled(irp, urb);
            } else if (pipe->pending.size() == 1) {
                TryPipe(device, *pipe);
            }
        }
    }
    // Rejections are completed directly, not through a DPC, and return their error status instead
    // of STATUS_PENDING.
    if (reject != USBD_STATUS_SUCCESS) {
        urb->UrbHeader.Status = reject;
        irp->IoStatus.Status = reject_status;
        irp->IoStatus.Information = 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return reject_status;
    }
    return STATUS_PENDING;
}

// Marks the device gone and fails all its queued transfers with device-gone status, then runs the
// completions outside the mutex.
void UsbBus::Impl::Disconnect(BusDevice& device) {
    {
        DpcHold hold;
        std::lock_guard lock(mutex);
        device.gone = true;
        FailAll(device, USBD_STATUS_DEVICE_GONE, STATUS_DEVICE_NOT_CONNECTED);
    }
    RunDpcs();
}

// Creates the hub driver object and routes PnP, power and internal device-control IRPs to the
// dispatch routines here.
UsbBus::UsbBus(Kernel& kernel) : impl_(std::make_unique<Impl>(kernel)) {
    impl_->driver = kernel.Objects().CreateDriver(u"\\Driver\\usbhub", u"usbhub");
    impl_->driver->MajorFunction[IRP_MJ_PNP] = &DispatchPnp;
    impl_->driver->MajorFunction[IRP_MJ_POWER] = &DispatchPower;
    impl_->driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &DispatchInternalDeviceControl;
}

UsbBus::~UsbBus() = default;

PDRIVER_OBJECT UsbBus::Driver() const {
    return impl_->driver;
}

// Attaches a simulated device to the lowest free port and creates its PDO. It then reports the PDO
// to PnP as a root device and returns the new node. Must be called at PASSIVE_LEVEL.
DeviceNode* UsbBus::Plug(usbsim::UsbDevice& usb_device) {
    RequireIrqlAtMost(PASSIVE_LEVEL, "UsbBus::Plug");
    auto owned = std::make_unique<BusDevice>();
    BusDevice& device = *owned;
    device.bus = impl_.get();
    device.device = &usb_device;
    const std::vector<std::uint8_t> descriptor = usb_device.DeviceDescriptor();
    // A descriptor shorter than the structure leaves the remaining fields zero.
    std::memcpy(&device.descriptor, descriptor.data(),
                std::min(descriptor.size(), sizeof(USB_DEVICE_DESCRIPTOR)));
    device.configuration = usb_device.ConfigurationDescriptor();
    int number;
    {
        std::lock_guard lock(impl_->mutex);
        device.port = 1;
        // Rescans until a pass finds no clash, since the list is not sorted by port: with
        // connected ports listed as 2 then 1, the first pass lifts 1 to 2, the second lifts it to
        // 3, and the third pass is clean.
        for (bool taken = true; taken;) {
            taken = false;
            for (auto& other : impl_->devices) {
                if (other->connected && other->port == device.port) {
                    ++device.port;
                    taken = true;
                }
            }
        }
        // The number is reserved under the mutex, but the device joins the list only later, so two
        // concurrent Plug calls could pick the same port.
        number = impl_->next_pdo_number++;
    }
    std::u16string name = u"\\Device\\USBPDO-" + Ascii16(std::to_string(number));
    UNICODE_STRING unicode_name;
    RtlInitUnicodeString(&unicode_name, name.c_str());
    PDEVICE_OBJECT pdo;
    // The extension holds just one pointer, the BusDevice address stored below.
    const NTSTATUS status = IoCreateDevice(impl_->driver, sizeof(BusDevice*), &unicode_name,
                                           FILE_DEVICE_USB, 0, FALSE, &pdo);
    if (!NT_SUCCESS(status)) WdmBugCheck("UsbBus::Plug: the hub could not create a device object");
    *static_cast<BusDevice**>(pdo->DeviceExtension) = &device;
    pdo->Flags = (pdo->Flags & ~DO_DEVICE_INITIALIZING) | DO_POWER_PAGABLE;
    device.pdo = pdo;
    {
        std::lock_guard lock(impl_->mutex);
        // Added only after its PDO exists, so Service and NextEventTick never see a device without
        // one.
        impl_->devices.push_back(std::move(owned));
    }
    // In real-time mode the device's state changes wake the kernel's bus pump, so NAKed transfers
    // get retried without waiting for polling.
    if (impl_->kernel.RealTime()) {
        Kernel& kernel = impl_->kernel;
        usb_device.SetChangeListener([&kernel] { kernel.WakeBusPump(); });
    }
    device.node = impl_->kernel.Pnp().AddRootDevice(pdo);
    return device.node;
}

// Removes a device without asking PnP. Queued transfers fail, PnP gets a surprise removal unless
// the node is already removed, and the PDO is deleted unless REMOVE_DEVICE did it.
void UsbBus::Unplug(DeviceNode* node) {
    BusDevice* device = impl_->FindByNode(node);
    if (device == nullptr) WdmBugCheck("UsbBus::Unplug of a device that is not plugged in");
    impl_->Disconnect(*device);
    device->device->SetChangeListener({});
    // Disconnect runs first, so every transfer already failed as device-gone before drivers see
    // the removal.
    if (node->State() != DeviceState::Removed) {
        impl_->kernel.Pnp().SurpriseRemoveDevice(node);
    }
    if (!device->pdo_deleted) {
        device->pdo_deleted = true;
        IoDeleteDevice(device->pdo);
    }
    // Cleared last; the BusDevice stays in the list, but FindByNode and port selection skip it
    // from now on.
    device->connected = false;
}

// Asks PnP to remove the device the orderly way and, only if removal succeeds, detaches it like
// Unplug does. A vetoed removal returns that status and leaves the device connected.
NTSTATUS UsbBus::Eject(DeviceNode* node) {
    BusDevice* device = impl_->FindByNode(node);
    if (device == nullptr) WdmBugCheck("UsbBus::Eject of a device that is not plugged in");
    // Lets REMOVE_DEVICE delete the PDO during the removal even though the device is not gone.
    device->ejecting = true;
    const NTSTATUS status = impl_->kernel.Pnp().RemoveDevice(node);
    device->ejecting = false;
    // On failure, ejecting is already cleared, and the device keeps its port and queues.
    if (!NT_SUCCESS(status)) return status;
    impl_->Disconnect(*device);
    device->device->SetChangeListener({});
    if (!device->pdo_deleted) {
        device->pdo_deleted = true;
        IoDeleteDevice(device->pdo);
    }
    device->connected = false;
    return STATUS_SUCCESS;
}

// Retries every queued transfer of each connected device, control pipe first. Completions run
// after the mutex is released. Returns true if anything completed or moved data.
bool UsbBus::Service() {
    bool progress = false;
    {
        DpcHold hold;
        std::lock_guard lock(impl_->mutex);
        for (auto& device : impl_->devices) {
            // Gone devices are skipped; their queues were already emptied by Disconnect.
            if (!device->connected || device->gone) continue;
            progress |= impl_->TryPipe(*device, device->control);
            for (auto& pipe : device->pipes) progress |= impl_->TryPipe(*device, *pipe);
        }
    }
    RunDpcs();
    return progress;
}

// Earliest tick at which any connected device expects an event, or none if no device has one.
std::optional<std::int64_t> UsbBus::NextEventTick() {
    std::lock_guard lock(impl_->mutex);
    std::optional<std::int64_t> next;
    // Keeps the smallest tick seen; an empty candidate never replaces a set one.
    const auto consider = [&next](std::optional<std::int64_t> tick) {
        if (tick && (!next || *tick < *next)) next = tick;
    };
    for (auto& device : impl_->devices) {
        if (!device->connected || device->gone) continue;
        consider(device->device->NextEventTick());
        // A control request the device did not take (NAK) is asked again at the next
        // frame, as a host controller does: a device tells nobody when it is ready for it.
        if (!device->control.pending.empty()) {
            consider(impl_->kernel.SystemClock().TickMs() + 1);
        }
    }
    return next;
}

}  // namespace platform::wdm
