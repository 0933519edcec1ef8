#pragma once
// The loopback tests of the Diagnostics page on one port, through the communications API:
// the internal test puts the UART into loopback (modem control bit 0x10) through the
// driver's control codes, the external one takes it out and needs a loopback plug; both
// send a 14-byte pattern up to three times and compare what comes back.
//
// A test blocks its thread for up to about 34 s (three attempts of a 10.14 s write and a
// 1.14 s read); the page runs it on a thread of its own.
#include <functional>
#include <string_view>

#include "platform/commapi/comm_api.h"

namespace usbqsc {

// The driver's control codes for the modem control register.
inline constexpr platform::commapi::DWORD IOCTL_SERIAL_GET_MCR = 0x3C;
inline constexpr platform::commapi::DWORD IOCTL_SERIAL_SET_MCR = 0x3D;
inline constexpr std::uint32_t kMcrLoopback = 0x10;

enum class LoopbackKind { Internal, External };

class LoopbackTest {
public:
    LoopbackTest(platform::commapi::CommApi& comm, LoopbackKind kind) : comm_(comm), kind_(kind) {}
    ~LoopbackTest();
    LoopbackTest(const LoopbackTest&) = delete;
    LoopbackTest& operator=(const LoopbackTest&) = delete;

    // Opens the port exclusively; false when it cannot be opened.
    bool Open(std::string_view port_name);
    // Runs the test on the opened port and closes it; true for a pass. `step` gets the
    // text of a failing step, of every attempt that came back different, and of the pass.
    bool Run(const std::function<void(const char* text)>& step);

private:
    bool PrepareLine(const std::function<void(const char*)>& step);
    bool SetLoopback(const std::function<void(const char*)>& step);
    // One attempt: 1 pass, 0 different, -1 failed.
    int Attempt(const std::function<void(const char*)>& step);

    platform::commapi::CommApi& comm_;
    const LoopbackKind kind_;
    platform::commapi::HANDLE port_ = platform::commapi::INVALID_HANDLE_VALUE;
};

}  // namespace usbqsc
