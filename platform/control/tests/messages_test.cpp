// The control socket's messages: what one side encodes the other decodes to the same, and
// whatever else arrives is refused with a reason before anything acts on it.
#include "platform/control/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::control {
namespace {

using testing::HasSubstr;

// Each message is encoded, decoded back and compared with operator==, so any part the layout drops
// or alters shows up as a mismatch.
TEST(MessagesTest, EveryKindOfRequestAndResponseSurvivesTheWire) {
    Request write;
    write.op = Op::WriteFile;
    write.handle = 7;
    write.data = {0, 1, 2, 0xFF};
    Request state;
    state.op = Op::SetCommState;
    state.handle = 2;
    state.dcb.BaudRate = 115200;
    state.dcb.ByteSize = 7;
    state.dcb.Parity = commapi::EVENPARITY;
    state.dcb.fOutxCtsFlow = true;
    state.dcb.fRtsControl = commapi::RTS_CONTROL_HANDSHAKE;
    state.dcb.fAbortOnError = true;
    // 0x93 has its high bit set and is negative as a signed char, so this checks the character
    // survives the wire unchanged.
    state.dcb.XoffChar = static_cast<char>(0x93);
    Request timeouts;
    timeouts.op = Op::SetCommTimeouts;
    // MAXDWORD checks that a time-out field keeps all 32 bits.
    timeouts.timeouts = {commapi::MAXDWORD, 10, 1000, 10, 10000};
    Request control;
    control.op = Op::DeviceIoControl;
    control.value = 0x41;
    control.data.assign(14, 'x');
    // The output size travels separately from the 14 input bytes in `data`.
    control.value2 = 14;
    Request open;
    open.op = Op::CreateFile;
    open.text = "\\\\.\\COM3";
    Request setup;
    setup.op = Op::SetupComm;
    setup.value = 4096;
    setup.value2 = 2048;
    for (const Request& request : {write, state, timeouts, control, open, setup}) {
        std::string why;
        const auto decoded = DecodeRequest(EncodeRequest(request), &why);
        ASSERT_TRUE(decoded.has_value()) << why;
        EXPECT_EQ(*decoded, request) << static_cast<int>(request.op);
    }

    Response errors;
    errors.op = Op::ClearCommError;
    errors.value = 0x0002;
    errors.status.fCtsHold = true;
    errors.status.fTxim = true;
    errors.status.cbInQue = 10;
    Response properties;
    properties.op = Op::GetCommProperties;
    properties.properties.dwMaxBaud = 0x10000000;
    properties.properties.wSettableData = 0x000F;
    Response devices;
    devices.op = Op::PresentDevices;
    devices.devices = {{"VELQUIN\\QUAD_SERIAL_INTERFACE\\0000", {"VELQUIN\\QUAD_SERIAL_INTERFACE"}},
                       {"VELQUIN\\QUAD_SERIAL_INTERFACE\\0001", {}}};
    Response adapters;
    adapters.op = Op::ListAdapters;
    adapters.adapters = {{"quad:loopback", true}, {"dual", false}};
    // A failed answer still carries its error code and any bytes, and both must come back.
    Response failed;
    failed.op = Op::ReadFile;
    failed.ok = false;
    failed.error = commapi::ERROR_DEVICE_REMOVED;
    failed.data = {'a', 'b'};
    Response line;
    line.op = Op::DebugLine;
    line.text = " VQ24SER> =====> DriverEntry()";
    for (const Response& response : {errors, properties, devices, adapters, failed, line}) {
        std::string why;
        const auto decoded = DecodeResponse(EncodeResponse(response), &why);
        ASSERT_TRUE(decoded.has_value()) << why;
        EXPECT_EQ(*decoded, response) << static_cast<int>(response.op);
    }
}

TEST(MessagesTest, MalformedMessagesAreRefusedWithTheirReason) {
    Request read;
    read.op = Op::ReadFile;
    const std::vector<std::uint8_t> good = EncodeRequest(read);
    // Dropping the last byte of a valid ReadFile request must be reported as cut short.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    // Read little-endian, 0x34 then 0x12 is 0x1234, that is 4660, which no Op uses.
    const std::vector<std::uint8_t> unknown = {0x34, 0x12};
    // A text that says it is longer than the limit, and one longer than what follows.
    std::vector<std::uint8_t> huge_text = {10, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    // Operation 10 is CreateFile; its text claims 9 bytes but only 3 follow.
    std::vector<std::uint8_t> short_text = {10, 0, 9, 0, 0, 0, 'C', 'O', 'M'};
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "too short"},         {{1}, "too short"},    {unknown, "unknown message kind 4660"},
        {cut, "cut short"},        {longer, "left over"}, {huge_text, "over its limit"},
        {short_text, "cut short"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeRequest(c.bytes, &why).has_value());
        EXPECT_THAT(why, HasSubstr(c.reason));
    }

    Response list;
    list.op = Op::ListAdapters;
    std::vector<std::uint8_t> too_many = EncodeResponse(list);
    // The entry count ends the message: 4097 entries.
    ASSERT_GE(too_many.size(), 4u);
    // Bytes 01 10 00 00, read little-endian, are 0x1001, that is 4097, well over kMaxItems of
    // 1024.
    std::ranges::copy(std::array<std::uint8_t, 4>{0x01, 0x10, 0x00, 0x00}, too_many.end() - 4);
    std::vector<std::uint8_t> bad_result = EncodeResponse(list);
    // Byte 2 is the result byte after the 16-bit operation; 2 is not the success value 1, and the
    // decoder must refuse it.
    bad_result[2] = 2;
    for (const auto& bytes : {too_many, bad_result}) {
        std::string why;
        EXPECT_FALSE(DecodeResponse(bytes, &why).has_value());
        // Only a non-empty reason is required here, not its wording.
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace platform::control
