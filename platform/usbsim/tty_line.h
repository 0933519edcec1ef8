#pragma once
// A serial device or pseudo-terminal of this machine on a UART's connector, so that a real
// device or an outside simulator sits on the chip's line: what the UART sends is written to
// the device, what the device gives reaches the UART at the UART's programmed rate and
// frame format, and the UART's rate, frame format, break and DTR/RTS outputs are applied
// to the device with termios (a pseudo-terminal keeps what it can). The device drives the
// UART's CTS, DSR and DCD on.
//
// The device is held open from construction to destruction, set to drop its modem lines
// when closed (HUPCL); a device without modem lines (a pseudo-terminal) is closed instead
// while DTR and RTS are both low, so that what sits on it sees them drop. A thread of the
// line moves the bytes and sleeps while nothing happens.
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/usbsim/bridge_chip.h"

namespace platform::usbsim {

class TtyEnd;

class TtyLine {
public:
    // Opens `device` and puts it on UART `uart` of `chip`, which must outlive the line.
    // Throws std::runtime_error naming the device when it cannot be opened or the chip has
    // no such UART.
    TtyLine(BridgeChip& chip, int uart, const std::filesystem::path& device);
    // Takes the device off the connector (nothing attached afterwards) and closes it.
    ~TtyLine();
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

private:
    // The device opened raw (-1 with errno when it cannot be).
    int OpenDevice() const;
    void Run(std::stop_token stop);

    BridgeChip& chip_;
    const int uart_;
    const std::filesystem::path device_;
    int fd_ = -1;  // on the line's thread once it runs
    bool modem_lines_ = false;
    int wake_fd_ = -1;  // the far end has news for the device
    int stop_fd_ = -1;
    std::shared_ptr<TtyEnd> end_;
    std::jthread thread_;
};

}  // namespace platform::usbsim
