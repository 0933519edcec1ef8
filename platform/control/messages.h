#pragma once
// The messages of the driver host's control socket. A client sends one request and gets
// one response of the same operation, except after SubscribeDebug, when the host sends a
// DebugLine message per line of the driver's debug output until the client hangs up.
//
// On the socket every message is a frame: its size as a 32-bit little-endian number, then
// the message. A message is its operation (16 bits), then for a response the result (8
// bits, 1 = success) and the error code of a failure (32 bits), then the parts the
// operation carries, in the order of its layout (messages.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/commapi/comm_api.h"
#include "platform/setupapi/setup_api.h"

namespace platform::control {

inline constexpr std::uint32_t kProtocolVersion = 1;
// Bytes of one read, write or control code buffer; texts; entries of a list.
inline constexpr std::size_t kMaxData = 1 << 20;
inline constexpr std::size_t kMaxText = 4096;
inline constexpr std::size_t kMaxItems = 1024;
// The largest frame either side accepts.
inline constexpr std::size_t kMaxFrame = kMaxData + 64 * 1024;

enum class Op : std::uint16_t {
    Hello = 1,  // value: the protocol version, both ways
    // The communications API (comm_api.h); `handle` names an open port.
    CreateFile = 10,
    CloseHandle,
    ReadFile,
    WriteFile,
    FlushFileBuffers,
    GetCommState,
    SetCommState,
    SetupComm,
    GetCommTimeouts,
    SetCommTimeouts,
    PurgeComm,
    EscapeCommFunction,
    TransmitCommChar,
    GetCommModemStatus,
    GetCommProperties,
    ClearCommError,
    SetCommMask,
    GetCommMask,
    WaitCommEvent,
    DeviceIoControl,
    // The device installer (setup_api.h).
    PresentDevices = 40,
    RestartDevice,
    // The simulated adapters of the host, by their position in ListAdapters.
    ListAdapters = 50,
    PlugAdapter,
    UnplugAdapter,
    // The driver's debug output.
    SubscribeDebug = 60,
    DebugLine,
};

struct AdapterEntry {
    std::string description;  // as --simulate gave it
    bool plugged = false;

    bool operator==(const AdapterEntry&) const = default;
};

struct Request {
    Op op = Op::Hello;
    std::uint32_t handle = 0;
    // The operation's number: version, byte count, flags, function, character, mask,
    // time-out, control code, adapter position.
    std::uint32_t value = 0;
    // Its second number: the output queue of SetupComm, the output size of a control code.
    std::uint32_t value2 = 0;
    std::string text;                // port name, setup class, instance path
    std::vector<std::uint8_t> data;  // bytes to write, control code input
    commapi::DCB dcb;
    commapi::COMMTIMEOUTS timeouts;

    bool operator==(const Request&) const;
};

struct Response {
    Op op = Op::Hello;
    bool ok = true;
    std::uint32_t error = 0;  // the failure's error code (commapi) or 0
    std::uint32_t handle = 0;
    // The answer's number: version, bytes written or returned, modem status, errors,
    // mask, events.
    std::uint32_t value = 0;
    std::string text;                // a debug line; why an adapter operation failed
    std::vector<std::uint8_t> data;  // bytes read, control code output
    commapi::DCB dcb;
    commapi::COMMTIMEOUTS timeouts;
    commapi::COMSTAT status;
    COMMPROP properties{};
    std::vector<setupapi::DeviceInfo> devices;
    std::vector<AdapterEntry> adapters;

    bool operator==(const Response&) const;
};

std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeResponse(const Response& response);

// The message in `message` (a frame's contents). Nothing, with the reason in `why`, when it
// is malformed: an unknown operation, a part cut short or over its limit, bytes left over.
// Pure functions: they look at nothing but their input.
std::optional<Request> DecodeRequest(std::span<const std::uint8_t> message, std::string* why);
std::optional<Response> DecodeResponse(std::span<const std::uint8_t> message, std::string* why);

}  // namespace platform::control
