/*
 * Encodes and decodes control messages. Every message starts with its operation as 16 bits, and a
 * response adds an ok byte and a 32-bit error. LayoutOf lists, per operation, which parts follow
 * in a request and in a response, and WriteParts and ReadParts walk that list, so both directions
 * share one layout. Decoding refuses an unknown operation, a part over its limit, a short message
 * and leftover bytes, using the WireReader's failure state checked along the way.
 */
#include "platform/control/messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>

#include "platform/control/wire.h"

namespace platform::control {
namespace {

// What a message carries after its head, in this order.
enum class Part {
    Handle,
    Value,
    Value2,
    Text,
    Data,
    Dcb,
    Timeouts,
    Status,
    Properties,
    Devices,
    Adapters
};
// The parts of one message, held by value: a layout outlives the call that chose it (the
// array behind a braced list would not).
class Layout {
public:
    Layout() = default;
    // More than four parts throws; the longest layout, the DeviceIoControl request, has exactly
    // four.
    Layout(std::initializer_list<Part> parts) : count_(parts.size()) {
        if (parts.size() > parts_.size()) throw std::logic_error("message layout too long");
        std::copy(parts.begin(), parts.end(), parts_.begin());
    }
    const Part* begin() const { return parts_.data(); }
    const Part* end() const { return parts_.data() + count_; }

private:
    std::array<Part, 4> parts_{};
    std::size_t count_ = 0;
};

struct Layouts {
    Layout request;
    Layout response;
};

// Nothing for an operation this side does not know.
std::optional<Layouts> LayoutOf(Op op) {
    using enum Part;
    switch (op) {
        case Op::Hello:
            // Request parts first, then response parts, each in wire order.
            return Layouts{{Value}, {Value}};
        case Op::CreateFile:
            // The name goes out as text; the reply's handle is the number the host gives for this
            // connection.
            return Layouts{{Text}, {Handle}};
        case Op::CloseHandle:
        case Op::FlushFileBuffers:
            return Layouts{{Handle}, {}};
        case Op::ReadFile:
            return Layouts{{Handle, Value}, {Data}};
        case Op::WriteFile:
            return Layouts{{Handle, Data}, {Value}};
        case Op::GetCommState:
            return Layouts{{Handle}, {Dcb}};
        case Op::SetCommState:
            return Layouts{{Handle, Dcb}, {}};
        case Op::SetupComm:
            return Layouts{{Handle, Value, Value2}, {}};
        case Op::GetCommTimeouts:
            return Layouts{{Handle}, {Timeouts}};
        case Op::SetCommTimeouts:
            return Layouts{{Handle, Timeouts}, {}};
        case Op::PurgeComm:
        case Op::EscapeCommFunction:
        case Op::TransmitCommChar:
        case Op::SetCommMask:
            return Layouts{{Handle, Value}, {}};
        case Op::GetCommModemStatus:
        case Op::GetCommMask:
            return Layouts{{Handle}, {Value}};
        case Op::GetCommProperties:
            return Layouts{{Handle}, {Properties}};
        case Op::ClearCommError:
            // The error bits in value, then the COMSTAT.
            return Layouts{{Handle}, {Value, Status}};
        case Op::WaitCommEvent:
            return Layouts{{Handle, Value}, {Value}};
        case Op::DeviceIoControl:
            // Request: handle, control code in value, input bytes, output size in value2;
            // response: output bytes, then the count returned in value.
            return Layouts{{Handle, Value, Data, Value2}, {Data, Value}};
        case Op::PresentDevices:
            return Layouts{{Text}, {Devices}};
        case Op::RestartDevice:
            return Layouts{{Text}, {}};
        case Op::ListAdapters:
            return Layouts{{}, {Adapters}};
        case Op::PlugAdapter:
        case Op::UnplugAdapter:
            return Layouts{{Value}, {Text}};
        case Op::SubscribeDebug:
            return Layouts{{}, {}};
        // Its request layout goes unused: the host closes a connection that sends one.
        case Op::DebugLine:
            return Layouts{{}, {Text}};
    }
    // Reached for any 16-bit code that names no operation here, since decoding casts the raw code
    // to Op.
    return std::nullopt;
}

// The DCB's flags, one bit each.
enum DcbBit : std::uint16_t {
    // These positions are the wire form of the flags: fBinary with fOutX is sent as 0x11.
    kBinary = 1 << 0,
    kParity = 1 << 1,
    kOutxCtsFlow = 1 << 2,
    kOutxDsrFlow = 1 << 3,
    kOutX = 1 << 4,
    kInX = 1 << 5,
    kErrorChar = 1 << 6,
    kNull = 1 << 7,
    kAbortOnError = 1 << 8,
};

void WriteDcb(WireWriter& out, const commapi::DCB& dcb) {
    out.U32(dcb.BaudRate);
    std::uint16_t bits = 0;
    const auto flag = [&](bool on, std::uint16_t bit) { bits |= on ? bit : 0; };
    flag(dcb.fBinary, kBinary);
    flag(dcb.fParity, kParity);
    flag(dcb.fOutxCtsFlow, kOutxCtsFlow);
    flag(dcb.fOutxDsrFlow, kOutxDsrFlow);
    flag(dcb.fOutX, kOutX);
    flag(dcb.fInX, kInX);
    flag(dcb.fErrorChar, kErrorChar);
    flag(dcb.fNull, kNull);
    flag(dcb.fAbortOnError, kAbortOnError);
    out.U16(bits);
    // The two control modes are sent as whole bytes.
    out.U8(dcb.fDtrControl);
    out.U8(dcb.fRtsControl);
    out.U16(dcb.XonLim);
    out.U16(dcb.XoffLim);
    out.U8(dcb.ByteSize);
    out.U8(dcb.Parity);
    out.U8(dcb.StopBits);
    // The five characters go out as single bytes in this order, which ReadDcb reads back in the
    // same order.
    for (const char c : {dcb.XonChar, dcb.XoffChar, dcb.ErrorChar, dcb.EofChar, dcb.EvtChar}) {
        out.U8(static_cast<std::uint8_t>(c));
    }
}

commapi::DCB ReadDcb(WireReader& in) {
    commapi::DCB dcb;
    dcb.BaudRate = in.U32();
    const std::uint16_t bits = in.U16();
    dcb.fBinary = bits & kBinary;
    dcb.fParity = bits & kParity;
    dcb.fOutxCtsFlow = bits & kOutxCtsFlow;
    dcb.fOutxDsrFlow = bits & kOutxDsrFlow;
    dcb.fOutX = bits & kOutX;
    dcb.fInX = bits & kInX;
    dcb.fErrorChar = bits & kErrorChar;
    dcb.fNull = bits & kNull;
    dcb.fAbortOnError = bits & kAbortOnError;
    dcb.fDtrControl = in.U8();
    dcb.fRtsControl = in.U8();
    dcb.XonLim = in.U16();
    dcb.XoffLim = in.U16();
    dcb.ByteSize = in.U8();
    dcb.Parity = in.U8();
    dcb.StopBits = in.U8();
    for (char* c : {&dcb.XonChar, &dcb.XoffChar, &dcb.ErrorChar, &dcb.EofChar, &dcb.EvtChar}) {
        *c = static_cast<char>(in.U8());
    }
    return dcb;
}

void WriteTimeouts(WireWriter& out, const commapi::COMMTIMEOUTS& t) {
    // Five 32-bit values in a fixed order, read back in the same order by ReadTimeouts.
    for (const commapi::DWORD v :
         {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
          t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant}) {
        out.U32(v);
    }
}

commapi::COMMTIMEOUTS ReadTimeouts(WireReader& in) {
    commapi::COMMTIMEOUTS t;
    for (commapi::DWORD* v :
         {&t.ReadIntervalTimeout, &t.ReadTotalTimeoutMultiplier, &t.ReadTotalTimeoutConstant,
          &t.WriteTotalTimeoutMultiplier, &t.WriteTotalTimeoutConstant}) {
        *v = in.U32();
    }
    return t;
}

void WriteStatus(WireWriter& out, const commapi::COMSTAT& s) {
    // Six flags in one byte, fCtsHold at bit 0 up to fTxim at bit 5: fCtsHold with fEof gives
    // 0x11, which ReadStatus splits with its masks.
    out.U8(static_cast<std::uint8_t>(s.fCtsHold << 0 | s.fDsrHold << 1 | s.fXoffHold << 2 |
                                     s.fXoffSent << 3 | s.fEof << 4 | s.fTxim << 5));
    out.U32(s.cbInQue);
    out.U32(s.cbOutQue);
}

commapi::COMSTAT ReadStatus(WireReader& in) {
    commapi::COMSTAT s;
    const std::uint8_t bits = in.U8();
    s.fCtsHold = bits & 0x01;
    s.fDsrHold = bits & 0x02;
    s.fXoffHold = bits & 0x04;
    s.fXoffSent = bits & 0x08;
    s.fEof = bits & 0x10;
    s.fTxim = bits & 0x20;
    s.cbInQue = in.U32();
    s.cbOutQue = in.U32();
    return s;
}

void WriteDevices(WireWriter& out, const std::vector<setupapi::DeviceInfo>& devices) {
    // A count, then for each device its path, the count of its ids and the ids.
    out.U32(static_cast<std::uint32_t>(devices.size()));
    for (const setupapi::DeviceInfo& device : devices) {
        out.Text(device.instance_path);
        out.U32(static_cast<std::uint32_t>(device.hardware_ids.size()));
        for (const std::string& id : device.hardware_ids) out.Text(id);
    }
}

// The number of entries of a list; more than kMaxItems fails the reader.
std::uint32_t ReadCount(WireReader& in) {
    const std::uint32_t count = in.U32();
    // A count over kMaxItems fails the reader and reads as 0, so no loop tries to run that many
    // rounds.
    if (count > kMaxItems) in.Fail();
    return in.Ok() ? count : 0;
}

std::vector<setupapi::DeviceInfo> ReadDevices(WireReader& in) {
    std::vector<setupapi::DeviceInfo> devices;
    const std::uint32_t count = ReadCount(in);
    // The loop stops at the first failure, so a message cut short ends the list at once and Finish
    // rejects it.
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        setupapi::DeviceInfo device;
        device.instance_path = in.Text(kMaxText);
        const std::uint32_t ids = ReadCount(in);
        for (std::uint32_t j = 0; j < ids && in.Ok(); ++j)
            device.hardware_ids.push_back(in.Text(kMaxText));
        devices.push_back(std::move(device));
    }
    return devices;
}

void WriteAdapters(WireWriter& out, const std::vector<AdapterEntry>& adapters) {
    out.U32(static_cast<std::uint32_t>(adapters.size()));
    for (const AdapterEntry& adapter : adapters) {
        out.Text(adapter.description);
        // One byte, 1 for plugged; ReadAdapters takes any nonzero byte as plugged.
        out.U8(adapter.plugged ? 1 : 0);
    }
}

std::vector<AdapterEntry> ReadAdapters(WireReader& in) {
    std::vector<AdapterEntry> adapters;
    const std::uint32_t count = ReadCount(in);
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i) {
        AdapterEntry adapter;
        adapter.description = in.Text(kMaxText);
        adapter.plugged = in.U8() != 0;
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

// Requests and responses share the parts up to Timeouts; the others are a response's.
template <typename Message>
constexpr bool kIsResponse = std::is_same_v<Message, Response>;

template <typename Message>
void WriteParts(WireWriter& out, Layout layout, const Message& m) {
    for (const Part part : layout) {
        switch (part) {
            case Part::Handle:
                out.U32(m.handle);
                break;
            case Part::Value:
                out.U32(m.value);
                break;
            case Part::Value2:
                // A message type without value2 writes nothing here; in the layouts above only
                // requests name Value2.
                if constexpr (requires { m.value2; }) out.U32(m.value2);
                break;
            case Part::Text:
                out.Text(m.text);
                break;
            case Part::Data:
                out.Bytes(m.data);
                break;
            case Part::Dcb:
                WriteDcb(out, m.dcb);
                break;
            case Part::Timeouts:
                WriteTimeouts(out, m.timeouts);
                break;
            case Part::Status:
                // Response-only parts are compiled out for Request, so a request layout naming one
                // would write nothing.
                if constexpr (kIsResponse<Message>) WriteStatus(out, m.status);
                break;
            case Part::Properties:
                if constexpr (kIsResponse<Message>) {
                    // COMMPROP goes out as its raw bytes, so both ends need the same structure
                    // layout and byte order.
                    out.Raw(std::span(reinterpret_cast<const std::uint8_t*>(&m.properties),
                                      sizeof(COMMPROP)));
                }
                break;
            case Part::Devices:
                if constexpr (kIsResponse<Message>) WriteDevices(out, m.devices);
                break;
            case Part::Adapters:
                if constexpr (kIsResponse<Message>) WriteAdapters(out, m.adapters);
                break;
        }
    }
}

template <typename Message>
void ReadParts(WireReader& in, Layout layout, Message& m) {
    for (const Part part : layout) {
        switch (part) {
            case Part::Handle:
                m.handle = in.U32();
                break;
            case Part::Value:
                m.value = in.U32();
                break;
            case Part::Value2:
                if constexpr (requires { m.value2; }) m.value2 = in.U32();
                break;
            case Part::Text:
                // Text and data over their limits fail the reader.
                m.text = in.Text(kMaxText);
                break;
            case Part::Data:
                m.data = in.Bytes(kMaxData);
                break;
            case Part::Dcb:
                m.dcb = ReadDcb(in);
                break;
            case Part::Timeouts:
                m.timeouts = ReadTimeouts(in);
                break;
            case Part::Status:
                if constexpr (kIsResponse<Message>) m.status = ReadStatus(in);
                break;
            case Part::Properties:
                if constexpr (kIsResponse<Message>) {
                    const auto raw = in.Raw(sizeof(COMMPROP));
                    // Copied only when all bytes were there; otherwise properties stay as they
                    // were and Finish rejects the message.
                    if (in.Ok()) std::memcpy(&m.properties, raw.data(), sizeof(COMMPROP));
                }
                break;
            case Part::Devices:
                if constexpr (kIsResponse<Message>) m.devices = ReadDevices(in);
                break;
            case Part::Adapters:
                if constexpr (kIsResponse<Message>) m.adapters = ReadAdapters(in);
                break;
        }
    }
}

// Reads the operation; nothing when it is unknown.
std::optional<Layouts> ReadHead(WireReader& in, Op* op, std::string* why) {
    const std::uint16_t code = in.U16();
    if (!in.Ok()) {
        *why = "message too short";
        return std::nullopt;
    }
    *op = static_cast<Op>(code);
    std::optional<Layouts> layouts = LayoutOf(*op);
    if (!layouts) *why = "unknown message kind " + std::to_string(code);
    return layouts;
}

// Both a failed reader and leftover bytes are refused: a CloseHandle request is exactly 6 bytes, 2
// for the operation and 4 for the handle, so a seventh byte is left over.
bool Finish(const WireReader& in, std::string* why) {
    if (!in.Ok()) {
        *why = "message cut short or a part over its limit";
        return false;
    }
    if (!in.AtEnd()) {
        *why = "bytes left over after the message";
        return false;
    }
    return true;
}

}  // namespace

bool Request::operator==(const Request& other) const {
    // Compares every field, including those the operation's layout does not carry.
    return op == other.op && handle == other.handle && value == other.value &&
           value2 == other.value2 && text == other.text && data == other.data && dcb == other.dcb &&
           timeouts == other.timeouts;
}

bool Response::operator==(const Response& other) const {
    return op == other.op && ok == other.ok && error == other.error && handle == other.handle &&
           value == other.value && text == other.text && data == other.data && dcb == other.dcb &&
           timeouts == other.timeouts && status == other.status &&
           std::memcmp(&properties, &other.properties, sizeof properties) == 0 &&
           devices == other.devices && adapters == other.adapters;
}

std::vector<std::uint8_t> EncodeRequest(const Request& request) {
    WireWriter out;
    out.U16(static_cast<std::uint16_t>(request.op));
    // An operation unknown here is written as the head alone, which the decoder then refuses.
    if (const auto layouts = LayoutOf(request.op)) {
        WriteParts(out, layouts->request, request);
    }
    return out.Take();
}

std::vector<std::uint8_t> EncodeResponse(const Response& response) {
    WireWriter out;
    out.U16(static_cast<std::uint16_t>(response.op));
    // Response head: operation, ok byte, error; a CloseHandle reply is just these 7 bytes.
    out.U8(response.ok ? 1 : 0);
    out.U32(response.error);
    if (const auto layouts = LayoutOf(response.op)) {
        WriteParts(out, layouts->response, response);
    }
    return out.Take();
}

std::optional<Request> DecodeRequest(std::span<const std::uint8_t> message, std::string* why) {
    WireReader in(message);
    Request request;
    const std::optional<Layouts> layouts = ReadHead(in, &request.op, why);
    if (!layouts) return std::nullopt;
    ReadParts(in, layouts->request, request);
    if (!Finish(in, why)) return std::nullopt;
    return request;
}

std::optional<Response> DecodeResponse(std::span<const std::uint8_t> message, std::string* why) {
    WireReader in(message);
    Response response;
    const std::optional<Layouts> layouts = ReadHead(in, &response.op, why);
    if (!layouts) return std::nullopt;
    const std::uint8_t ok = in.U8();
    response.ok = ok == 1;
    response.error = in.U32();
    // Only 0 and 1 are taken, so another byte is refused rather than read as failure and
    // re-encoded as 0.
    if (ok > 1) {
        *why = "result neither success nor failure";
        return std::nullopt;
    }
    ReadParts(in, layouts->response, response);
    if (!Finish(in, why)) return std::nullopt;
    return response;
}

}  // namespace platform::control
