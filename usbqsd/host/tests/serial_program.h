#pragma once
// What an ordinary program does with a published port: open its link, set the line with
// termios, write and read.
#include <filesystem>
#include <span>
#include <vector>

namespace usbqsd::host::testkit {

class SerialProgram {
public:
    // Opens `link` for reading and writing (non-blocking), raw. -1 in Fd() when it failed.
    explicit SerialProgram(const std::filesystem::path& link);
    ~SerialProgram();
    SerialProgram(const SerialProgram&) = delete;
    SerialProgram& operator=(const SerialProgram&) = delete;

    int Fd() const { return fd_; }
    // Sets the rate (any, also without a Bnnn constant) and the frame: data bits, parity
    // ('N', 'E', 'O', 'M', 'S'), stop bits, RTS/CTS handshake.
    bool SetLine(unsigned rate, int bits = 8, char parity = 'N', int stop = 1,
                 bool rts_cts = false);
    // Writes all of `bytes` within `timeout_ms`.
    bool Write(std::span<const std::uint8_t> bytes, int timeout_ms);
    // Reads exactly `count` bytes within `timeout_ms`; fewer when it timed out or hung up.
    std::vector<std::uint8_t> Read(std::size_t count, int timeout_ms);
    // The port hung up: a read ends the file or fails (within `timeout_ms`).
    bool SeesHangUp(int timeout_ms);
    void Close();

private:
    int fd_ = -1;
};

}  // namespace usbqsd::host::testkit
