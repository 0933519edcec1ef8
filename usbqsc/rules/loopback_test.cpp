/*
 * Runs one loopback test on one port handle. Open creates the handle. Run sets the line up, sets
 * or clears the loopback bit and checks it, then makes up to three send-and-compare attempts. Run
 * then closes the port whatever happened. Each step reports its text through the `step` callback,
 * and any failing step ends the test as a fail.
 */
#include "usbqsc/rules/loopback_test.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace usbqsc {

namespace {

namespace cm = platform::commapi;

// A write that fails with this code is not taken as a failure; the read and the comparison decide
// the attempt.
constexpr cm::DWORD ERROR_COUNTER_TIMEOUT = 1121;
constexpr int kAttempts = 3;
constexpr cm::DWORD kPatternSize = 14;
constexpr cm::DWORD kQueueSize = 4096;

}  // namespace

LoopbackTest::~LoopbackTest() {
    if (port_ != cm::INVALID_HANDLE_VALUE) comm_.CloseHandle(port_);
}

bool LoopbackTest::Open(std::string_view port_name) {
    port_ = comm_.CreateFile(port_name);
    return port_ != cm::INVALID_HANDLE_VALUE;
}

bool LoopbackTest::Run(const std::function<void(const char*)>& step) {
    bool passed = false;
    if (PrepareLine(step) && SetLoopback(step)) {
        // Only a different comparison (0) leads to another attempt; a pass or a failed call ends
        // the loop, and three different results leave `passed` false.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const int result = Attempt(step);
            if (result != 0) {
                passed = result > 0;
                break;
            }
        }
    }
    // The handle is reset after closing so that the destructor does not close it a second time.
    comm_.CloseHandle(port_);
    port_ = cm::INVALID_HANDLE_VALUE;
    return passed;
}

// 9600 bit/s, 8N1, lines on, no flow control; queues and time-outs.
bool LoopbackTest::PrepareLine(const std::function<void(const char*)>& step) {
    cm::DCB dcb;
    if (!comm_.GetCommState(port_, &dcb)) {
        step("GetCommState failed with error!");
        return false;
    }
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = cm::NOPARITY;
    dcb.StopBits = cm::ONESTOPBIT;
    dcb.fParity = false;
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fDtrControl = cm::DTR_CONTROL_ENABLE;
    dcb.fRtsControl = cm::RTS_CONTROL_ENABLE;
    dcb.fOutX = false;
    dcb.fInX = false;
    if (!comm_.SetCommState(port_, dcb)) {
        step("SetCommState failed!");
        return false;
    }
    if (!comm_.SetupComm(port_, kQueueSize, kQueueSize)) {
        step("SetupComm failed!");
        return false;
    }
    cm::COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = 0;
    // With a 14-byte pattern, a read may take 10 * 14 + 1000 = 1140 ms and a write 10 * 14 + 10000
    // = 10140 ms before timing out.
    timeouts.ReadTotalTimeoutMultiplier = 10;
    timeouts.ReadTotalTimeoutConstant = 1000;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 10000;
    if (!comm_.SetCommTimeouts(port_, timeouts)) {
        step("SetCommTimeouts failed!");
        return false;
    }
    return true;
}

// Loopback bit set (internal) or cleared (external), and read back.
bool LoopbackTest::SetLoopback(const std::function<void(const char*)>& step) {
    std::uint32_t mcr = 0;
    cm::DWORD returned = 0;
    if (!comm_.DeviceIoControl(port_, IOCTL_SERIAL_GET_MCR, nullptr, 0, &mcr, sizeof mcr,
                               &returned)) {
        step("Reading MCR failed!");
        return false;
    }
    // Only the loopback bit changes; every other modem control bit is written back as it was read.
    const std::uint32_t wanted =
        kind_ == LoopbackKind::Internal ? mcr | kMcrLoopback : mcr & ~kMcrLoopback;
    if (!comm_.DeviceIoControl(port_, IOCTL_SERIAL_SET_MCR, &wanted, sizeof wanted, nullptr, 0,
                               &returned)) {
        step("Writing MCR failed!");
        return false;
    }
    std::uint32_t now = 0;
    if (!comm_.DeviceIoControl(port_, IOCTL_SERIAL_GET_MCR, nullptr, 0, &now, sizeof now,
                               &returned)) {
        step("Reading MCR failed!");
        return false;
    }
    // The whole register is compared, so a change to any other bit also fails this step.
    if (now != wanted) {
        step("Not able to set the loopback mode!");
        return false;
    }
    return true;
}

int LoopbackTest::Attempt(const std::function<void(const char*)>& step) {
    std::array<std::uint8_t, kPatternSize> pattern{};
    std::array<std::uint8_t, kPatternSize> received{};
    // The pattern is the bytes 0 to 13.
    for (cm::DWORD i = 0; i < kPatternSize; ++i) pattern[i] = static_cast<std::uint8_t>(i);
    // Both queues are purged so that bytes left over from an earlier attempt cannot shift what
    // this read gets.
    comm_.PurgeComm(port_, cm::PURGE_TXABORT | cm::PURGE_TXCLEAR);
    comm_.PurgeComm(port_, cm::PURGE_RXABORT | cm::PURGE_RXCLEAR);
    cm::DWORD count = 0;
    if (!comm_.WriteFile(port_, pattern.data(), kPatternSize, &count)) {
        const cm::DWORD error = comm_.GetLastError();
        if (error != cm::ERROR_SUCCESS && error != ERROR_COUNTER_TIMEOUT) {
            step("WriteFile Failed!");
            return -1;
        }
    }
    // A failed read with no error recorded goes on to the comparison. A short read leaves the
    // remaining bytes zero, and since the pattern's later bytes are nonzero, it compares as
    // different.
    if (!comm_.ReadFile(port_, received.data(), kPatternSize, &count) &&
        comm_.GetLastError() != cm::ERROR_SUCCESS) {
        step("ReadFile Failed!");
        return -1;
    }
    if (received != pattern) {
        step("Comparison Different, Test Failed!");
        return 0;
    }
    step("Comparison same, Test passed!");
    return 1;
}

}  // namespace usbqsc
